#pragma once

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

    // The policies in force in this process: none until set at start.
    static const Policies &inForce();
    // Set once at start, before any worker thread runs; tests set their own.
    static void setInForce(const Policies &policies);
};
