#pragma once

#include "core/system/foldertrust.h"
#include "core/report/eventlog.h"
#include "core/system/runningprograms.h"
#include "core/system/stopflag.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

// What ends a report's reading of copies: the caller's stop flag, or the
// deadline.
struct ReportLimit
{
    const StopFlag *stop = nullptr;
    QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever);

    bool reached() const { return stopRequested(stop) || deadline.hasExpired(); }
};

// The diagnostic report: one text, in the interface's language, that tells
// support what it needs to know about this launcher on this machine: its
// version and build, the system, the folders, the state of each model's copy
// in each folder, the language and where it came from, and the newest lines
// of the event log. "VXRTUNE --report" prints it, the error box shows it
// under "Show Details...", and both leave it in filePath().
//
// Building it digests the copies on disk that could be the bundled tool (up
// to twelve tools of about 18 MB), which takes a moment: it is built only
// when asked for, and never reads for long. A copy of another size differs
// unread, a copy in a folder another account can change is not read at all
// (whoever can write there chooses what the report would read), and the
// reading stops at a deadline: the copies left are named as not examined.
class DiagnosticReport
{
    Q_DECLARE_TR_FUNCTIONS(DiagnosticReport)

public:
    static constexpr int kLogLines = 20;
    // How long a report may read copies: the error box's details wait no
    // longer, nor does "--report".
    static constexpr int kTimeLimitMs = 2000;

    // What stands at a copy's place.
    enum class State {
        Absent,
        UpToDate,       // a regular file with the bundle entry's digest
        Outdated,       // a regular file with another digest, or of another size (unread)
        NotRegularFile, // a folder, a link, a FIFO: never opened
        Unreadable,     // a regular file the user cannot read
        Untrusted,      // in a folder another account can change, or another account's: unread
        NotExamined,    // left when the report's time ran out or it was stopped
    };

    struct Copy
    {
        State state = State::Absent;
        FolderTrust::Verdict trust = FolderTrust::Verdict::Trusted; // why it is Untrusted
        bool readOnly = false; // the folder takes no new copy (its rights, a read-only volume)
        bool inUse = false;    // the copy runs
        qint64 size = 0;       // regular files only
        QString md5;           // regular files that were digested only
    };

    using Limit = ReportLimit;

    static Copy inspect(const QString &folder, const QString &model,
                        const RunningPrograms &running = RunningPrograms(),
                        const Limit &limit = Limit());

    // A copy's state as the report words it.
    static QString describe(const Copy &copy);

    // The whole report. displayLines: the screens and the scale chosen for
    // each, as the window's layer finds them. Copies are read for at most
    // timeLimitMs, and not after stop is set.
    static QString build(const QStringList &displayLines, const EventLog &log = EventLog(),
                         const StopFlag *stop = nullptr, int timeLimitMs = kTimeLimitMs);

    // The report's file, beside the event log.
    static QString filePath();
    // Writes the text there (the log folder's rules); false when it could not.
    static bool save(const QString &text, const QString &path = filePath());
};
