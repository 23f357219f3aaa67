#pragma once

#include "core/launch/launchattempt.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// One line of the event log: what a click (or a "--model" start) did, in
// fixed English keys and words, which the README lists:
//   time       local time with its offset, ISO 8601, to the millisecond
//   via        "window" (a click) or "command" ("--model")
//   model      the model's name
//   folder     the folder the copy was started from, or where the failure told lies
//   files      what the file work there did: {"result": "up-to-date" | "written" |
//              "replaced" | "refused" | "untrusted" | "cancelled"}, with "step"
//              and "code" when the system refused a step
//   documents  only when the copy went to the fallback folder or the tool started
//              from the installation's: what Documents did ({"folder", "result",
//              "step", "code"}; the step may be "start")
//   place      where the tool was started from, or where the failure told lies:
//              "documents", "fallback" or "tools" (the installation's own)
//   tools      only when the installation's tools folder was tried and not used:
//              {"folder", "result": "missing" | "shared" | "different" |
//              "start-failed" | "cancelled"}
//   start      {"result": "started", "pid"} | {"result": "failed", "cause", "code"}
//              | {"result": "not-tried", "cause"} | {"result": "overdue"} (the
//              system has not answered the start in time; its answer, should it
//              come, is a line of its own)
// Codes are the system's own: Windows' error codes, errno elsewhere.
class ClickEvent
{
public:
    enum class Via { Window, Command };

    static QJsonObject of(Via via, const LaunchAttempt &attempt,
                          const QDateTime &when = QDateTime::currentDateTime());

    // The words the lines use.
    static QString resultWord(ToolInstaller::Outcome outcome);
    static QString stepWord(SystemError::Step step);
    static QString causeWord(LaunchDiagnosis::Cause cause);
    static QString placeWord(ToolPlace place);
};
