#pragma once

#include "core/system/policysource.h"

#include <QList>
#include <QString>

// What the machine's administrator set for the launcher, read once at
// start; a value not set, or set to something it cannot be, leaves the
// launcher as it is without policies.
struct Policies
{
    // The folder that holds the copies in place of Documents' own, with the
    // environment's variables expanded; empty when not set.
    QString extractionFolder;
    // The tools start from the installation's own tools folder, nothing is copied.
    bool useInstalledTools = false;
    // The interface's language, whatever is stored: 0 not set, 1 English, 2 Chinese.
    int language = 0;
    // No event log line is written and no report file is kept.
    bool eventLogOff = false;

    // One value found where policies are kept, for the report: in force,
    // or set aside and why.
    struct Value
    {
        enum class Problem {
            None,          // in force
            Overridden,    // another source, read first, sets it (HKLM over HKCU)
            WrongType,     // not the table's type: text for a number, or the reverse
            OutOfRange,    // a number outside the table's range
            NotAbsolute,   // a folder that is not a full path
            UnsetVariable, // names an environment variable that is not set (detail)
            Unknown,       // no policy of this name
        };
        QString name;   // as the table writes it (as found when Unknown)
        QString origin; // "HKLM", "HKCU" or the file's path
        QString value;  // as found, for the report
        Problem problem = Problem::None;
        // The unset variable (UnsetVariable); the folder as used (ExtractionFolder in force).
        QString detail;
    };
    QList<Value> values;

    // A policy file left unread, and why.
    struct RefusedFile
    {
        QString path;        // the file
        QString refusedPath; // what was refused: the file or a folder above it
        PolicySource::Store::Refusal refusal = PolicySource::Store::Refusal::None;
    };
    QList<RefusedFile> refusedFiles;

    // Where a policy in force came from; empty when it is not in force.
    QString originOf(const QString &name) const;

    // The policies in force in this process: none until set at start.
    static const Policies &inForce();
    // Set once at start, before any worker thread runs; tests set their own.
    static void setInForce(const Policies &policies);
};
