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
    enum ExitCode { Started = 0, StartFailed = 1, UnknownModel = 2, NoDisplay = 3 };

    struct Request
    {
        bool requested = false; // the option is there
        QString model;          // the model's own name; empty when none matched
        QString given;          // as written
    };

    // Looks for "--model NAME" or "--model=NAME" among the arguments left
    // after the toolkit took its own. Names match without regard to case.
    static Request find(const QStringList &arguments);
    // The same in main()'s arguments, before the application object exists.
    static Request find(int argc, char *argv[]);

    // While on, a fatal message of the toolkit (it ends the process when it
    // finds no display, with an abort and advice to reinstall) ends the
    // process instead with noDisplayText() on stderr and NoDisplay. On
    // while the application object of a "--model" start is made.
    static void watchForNoDisplay(bool on);
    // In the terminal's language: the interface's is not settled yet.
    static QString noDisplayText();

    // Whether "--report" is among the arguments: the diagnostic report is
    // printed (ReportDetails) instead of any window.
    static bool reportRequested(const QStringList &arguments);
    static bool reportRequested(int argc, char *argv[]);

    // Does the work and returns the process's exit code.
    static int run(const Request &request);

    // The message for a name that is no model, listing the six.
    static QString unknownModelText(const QString &given);
};
