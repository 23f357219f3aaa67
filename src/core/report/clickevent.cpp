/*
 * Turns one finished launch attempt into a JSON object for the event log. The file work and the
 * start are reported apart, so a line can tell a copy that was refused from a tool that would not
 * run; the sections for the Documents folder and the installation's tools are added only when the
 * attempt has something to tell about them. Enumerators become text through the word functions,
 * each a switch with a fixed answer after it for a value it does not list. Nothing is kept between
 * calls.
 */
#include "core/report/clickevent.h"

#include <QDir>

namespace {

// A refused step and its code, where the system gave one.
void addRefusal(QJsonObject *object, const SystemError &error)
{
    // An unset error adds neither key, so "step" in a line means that a refusal was recorded.
    if (!error.isSet())
        return;
    object->insert(QStringLiteral("step"), ClickEvent::stepWord(error.step));
    object->insert(QStringLiteral("code"), error.code);
}

} // namespace

QJsonObject ClickEvent::of(Via via, const LaunchAttempt &attempt, const QDateTime &when)
{
    const InstallResult &placed = attempt.placed;
    // ISO text of a plain local time carries no offset. Fixing the offset to the one in force at
    // that moment, without moving the clock time, makes toString() write it: 7200 seconds ends the
    // text in "+02:00", and zero in "Z".
    QDateTime stamped = when;
    stamped.setOffsetFromUtc(when.offsetFromUtc());

    QJsonObject files{{QStringLiteral("result"), resultWord(placed.outcome)}};
    // An error is written only when the outcome counts as failed; the result word is there either
    // way.
    if (ToolInstaller::failed(placed.outcome))
        addRefusal(&files, placed.error);

    // Takes one of three shapes. A successful start is tested first, so a finding is never
    // consulted for it, and an overdue start gets neither a pid nor a cause, as nothing has been
    // decided yet.
    QJsonObject start;
    if (attempt.started) {
        start.insert(QStringLiteral("result"), QStringLiteral("started"));
        start.insert(QStringLiteral("pid"), attempt.pid);
    } else if (attempt.finding.cause == LaunchDiagnosis::Cause::StartOverdue) {
        // Its answer, should one come, follows in a line of its own.
        start.insert(QStringLiteral("result"), QStringLiteral("overdue"));
    } else {
        // When the file work failed there was nothing to start, so the start is "not-tried" and
        // its cause explains the file failure instead.
        const bool tried = !ToolInstaller::failed(placed.outcome);
        start.insert(QStringLiteral("result"),
                     tried ? QStringLiteral("failed") : QStringLiteral("not-tried"));
        start.insert(QStringLiteral("cause"), causeWord(attempt.finding.cause));
        // Only a start that was really attempted has a code of its own; a refused file step has
        // its code under "files".
        if (tried && attempt.error.isSet())
            start.insert(QStringLiteral("code"), attempt.error.code);
    }

    // QJsonObject sorts its keys, so the order of these entries and of the later inserts does not
    // decide their order in the written line.
    QJsonObject event{
        {QStringLiteral("time"), stamped.toString(Qt::ISODateWithMs)},
        {QStringLiteral("via"),
         via == Via::Window ? QStringLiteral("window") : QStringLiteral("command")},
        {QStringLiteral("model"), placed.model},
        {QStringLiteral("folder"), QDir::toNativeSeparators(placed.folder)},
        {QStringLiteral("files"), files},
        {QStringLiteral("start"), start},
    };
    // The folder doubles as the flag: left empty, no earlier refusal was recorded and the key is
    // omitted.
    if (!placed.refused.folder.isEmpty()) {
        QJsonObject documents{
            {QStringLiteral("folder"), QDir::toNativeSeparators(placed.refused.folder)},
            {QStringLiteral("result"), resultWord(placed.refused.outcome)}};
        // Unlike for "files", the outcome is not asked first. The copy may have been written
        // without trouble and only its start refused, which gives "result": "written" together
        // with "step": "start".
        addRefusal(&documents, placed.refused.error);
        event.insert(QStringLiteral("documents"), documents);
    }
    event.insert(QStringLiteral("place"), placeWord(placed.place));
    // A tool started from the installation is already told by "place", and one that was not tried
    // has no reason to give. This test also keeps NotTried from reaching the default below, where
    // it would read as a failed start.
    if (placed.place != ToolPlace::Installation
        && placed.installed != InstalledTools::Check::NotTried) {
        QString why;
        switch (placed.installed) {
        case InstalledTools::Check::Missing: why = QStringLiteral("missing"); break;
        case InstalledTools::Check::Shared: why = QStringLiteral("shared"); break;
        case InstalledTools::Check::Different: why = QStringLiteral("different"); break;
        case InstalledTools::Check::Stopped: why = QStringLiteral("cancelled"); break;
        // Trusted and identical, and its start refused as well.
        default: why = QStringLiteral("start-failed"); break;
        }
        event.insert(QStringLiteral("tools"),
                     QJsonObject{{QStringLiteral("folder"),
                                  QDir::toNativeSeparators(InstalledTools::folder())},
                                 {QStringLiteral("result"), why}});
    }
    return event;
}

QString ClickEvent::placeWord(ToolPlace place)
{
    switch (place) {
    case ToolPlace::Documents: return QStringLiteral("documents");
    case ToolPlace::Fallback: return QStringLiteral("fallback");
    case ToolPlace::Installation: return QStringLiteral("tools");
    }
    // Reached only by a value outside the enumerators above. Without a default label, a compiler
    // that checks switches can point out an enumerator added later.
    return QStringLiteral("documents");
}

QString ClickEvent::resultWord(ToolInstaller::Outcome outcome)
{
    using Outcome = ToolInstaller::Outcome;
    switch (outcome) {
    case Outcome::UpToDate: return QStringLiteral("up-to-date");
    case Outcome::Copied: return QStringLiteral("written");
    case Outcome::Replaced: return QStringLiteral("replaced");
    // Three failures share one word; the step that goes with it tells them apart.
    case Outcome::CopyFailed:
    case Outcome::ReplaceFailed:
    case Outcome::RewriteFailed: return QStringLiteral("refused");
    case Outcome::Untrusted: return QStringLiteral("untrusted");
    case Outcome::Cancelled: return QStringLiteral("cancelled");
    }
    // An unlisted outcome reads as a refusal rather than as a success.
    return QStringLiteral("refused");
}

QString ClickEvent::stepWord(SystemError::Step step)
{
    using Step = SystemError::Step;
    switch (step) {
    case Step::None: return QStringLiteral("none");
    case Step::Folder: return QStringLiteral("folder");
    case Step::TempFile: return QStringLiteral("temp-file");
    case Step::Write: return QStringLiteral("write");
    case Step::Replace: return QStringLiteral("replace");
    case Step::Start: return QStringLiteral("start");
    }
    return QStringLiteral("none");
}

// StartOverdue has a word here although of() never asks for it, since it handles that cause in a
// branch of its own.
QString ClickEvent::causeWord(LaunchDiagnosis::Cause cause)
{
    using Cause = LaunchDiagnosis::Cause;
    switch (cause) {
    case Cause::FolderIsFile: return QStringLiteral("folder-is-file");
    case Cause::FolderDenied: return QStringLiteral("folder-denied");
    case Cause::FolderNameUnreadable: return QStringLiteral("folder-name-unreadable");
    case Cause::CopyDenied: return QStringLiteral("copy-denied");
    case Cause::CopyNoSpace: return QStringLiteral("copy-no-space");
    case Cause::CopyNameInUse: return QStringLiteral("copy-name-in-use");
    case Cause::CopyFailed: return QStringLiteral("copy-failed");
    case Cause::ReadOnlyDisk: return QStringLiteral("read-only-disk");
    case Cause::RansomwareProtection: return QStringLiteral("ransomware-protection");
    case Cause::CloudUnavailable: return QStringLiteral("cloud-unavailable");
    case Cause::ShareOffline: return QStringLiteral("share-offline");
    case Cause::FolderUnreachable: return QStringLiteral("folder-unreachable");
    case Cause::FolderShared: return QStringLiteral("folder-shared");
    case Cause::NoExecDisk: return QStringLiteral("noexec-disk");
    case Cause::ToolInUse: return QStringLiteral("tool-in-use");
    case Cause::ToolMissing: return QStringLiteral("tool-missing");
    case Cause::ToolNotExecutable: return QStringLiteral("tool-not-executable");
    case Cause::Antivirus: return QStringLiteral("antivirus");
    case Cause::Policy: return QStringLiteral("policy");
    case Cause::ToolDamaged: return QStringLiteral("tool-damaged");
    case Cause::StartFailed: return QStringLiteral("start-failed");
    case Cause::StartOverdue: return QStringLiteral("start-overdue");
    }
    return QStringLiteral("start-failed");
}
