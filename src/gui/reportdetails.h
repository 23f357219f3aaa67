#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QObject;
class ReportGatherer;

// The diagnostic report as the window's layer makes it: the core's report
// with the screens, the system's scale of each and the factor the launcher
// chose for it (ScreenScale). For "--report" and for the error box's
// details; it digests the copies on disk, so it takes a moment (at most
// DiagnosticReport::kTimeLimitMs).
class ReportDetails
{
    // The report's texts are all kept under one name in the catalogue.
    Q_DECLARE_TR_FUNCTIONS(DiagnosticReport)

public:
    static QStringList displayLines();

    // The report gathered on a thread of its own and also left in its file;
    // the gathering stops when parent goes (see ReportGatherer).
    static ReportGatherer *gather(QObject *parent);

    // What stands in the report's place until it is ready.
    static QString pendingText();

    // "--report": prints the report and where its file is; the exit code, 0.
    static int run();

    // Before the application object of a "--report" start: without a
    // display it still runs, on the toolkit's offscreen platform.
    static void allowNoDisplay();
};
