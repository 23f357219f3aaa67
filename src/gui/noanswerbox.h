#pragma once

#include "core/instance/singleinstance.h"

#include <QCoreApplication>
#include <QString>

// What a start shows when a launcher runs but does not take its request to
// show the window (stopped in a debugger, say, or hung): a box that says so,
// with that launcher's process id and what to do. The box goes by itself
// once that launcher answers after all or ends.
class NoAnswerBox
{
    Q_DECLARE_TR_FUNCTIONS(NoAnswerBox)

public:
    // How often the box looks whether the running launcher answered.
    static constexpr int kLookMs = 200;

    static QString text(qint64 pid);

    // Shows the box until the user closes it (NoAnswer), the running
    // launcher takes the request (Taken: its window shows) or it ends and
    // this start holds the lock (ShowOwn: this start shows its window).
    static SingleInstance::HandOver wait(SingleInstance &instance);

    static QString unreachableText(qint64 pid, const QString &requestPath);

    // Tells the user that the running launcher cannot be asked to show its
    // window (its request's place refuses the request): this start opens
    // no second one.
    static void tellUnreachable(const SingleInstance &instance);
};
