#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// "--model NAME" on the command line: a click's work for one model without
// the launcher's window, for shortcuts that open one model's tool. The copy
// is brought up to date by the click's own engine (beside a running
// launcher too: they take turns through the folder's lock) and started; a
// failure shows the click's error box.
class ModelCommand
{
    Q_DECLARE_TR_FUNCTIONS(ModelCommand)

public:
    enum ExitCode { Started = 0, StartFailed = 1, UnknownModel = 2 };

    struct Request
    {
        bool requested = false; // the option is there
        QString model;          // the model's own name; empty when none matched
        QString given;          // as written
    };

    // Looks for "--model NAME" or "--model=NAME" among the arguments left
    // after the toolkit took its own. Names match without regard to case.
    static Request find(const QStringList &arguments);

    // Does the work and returns the process's exit code.
    static int run(const Request &request);

    // The message for a name that is no model, listing the six.
    static QString unknownModelText(const QString &given);
};
