#pragma once

#include "core/system/systemerror.h"

#include <QString>

// Starts a model's copy as a process of its own: it outlives the launcher,
// which never waits for it, with the copy's own full path as its only
// argument. Unlike the toolkit's detached start it keeps what the system
// said: the code of a refusal, or the started process's id.
class ToolStarter
{
public:
    struct Started
    {
        bool ok = false;
        qint64 pid = 0;    // when ok
        SystemError error; // when not: the step is Start
    };

    static Started start(const QString &program);

    // Whether the process shows a visible top-level window yet. Windows
    // only; elsewhere the launcher cannot tell and this says false.
    static bool hasWindow(qint64 pid);

    // Whether the process has ended (gone, or ended and not yet collected
    // by its parent). One the launcher may not look at counts as running.
    static bool hasEnded(qint64 pid);
};
