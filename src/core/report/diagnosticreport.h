#pragma once

#include "core/report/eventlog.h"
#include "core/report/runningprograms.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The diagnostic report: one text, in the interface's language, that tells
// support what it needs to know about this launcher on this machine: its
// version and build, the system, the folders, the state of each model's copy
// in each folder, the language and where it came from, and the newest lines
// of the event log. "VXRTUNE --report" prints it, the error box shows it
// under "Show Details...", and both leave it in filePath().
//
// Building it digests every copy on disk (up to twelve tools of about 18 MB),
// which takes a moment: it is built only when asked for.
class DiagnosticReport
{
    Q_DECLARE_TR_FUNCTIONS(DiagnosticReport)

public:
    static constexpr int kLogLines = 20;

    // What stands at a copy's place.
    enum class State {
        Absent,
        UpToDate,      // a regular file with the bundle entry's digest
        Outdated,      // a regular file with another digest
        NotRegularFile // a folder, a link, a FIFO: never opened
    };

    struct Copy
    {
        State state = State::Absent;
        bool readOnly = false; // the folder takes no new copy (its rights, a read-only volume)
        bool inUse = false;    // the copy runs
        qint64 size = 0;       // regular files only
        QString md5;           // regular files only
    };

    static Copy inspect(const QString &folder, const QString &model,
                        const RunningPrograms &running = RunningPrograms());

    // A copy's state as the report words it.
    static QString describe(const Copy &copy);

    // The whole report. displayLines: the screens and the scale chosen for
    // each, as the window's layer finds them.
    static QString build(const QStringList &displayLines, const EventLog &log = EventLog());

    // The report's file, beside the event log.
    static QString filePath();
    // Writes the text there (the log folder's rules); false when it could not.
    static bool save(const QString &text, const QString &path = filePath());
};
