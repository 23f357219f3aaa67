#pragma once

#include <QByteArray>
#include <QString>

// The folder of the event log and the diagnostic report: "VXRTUNE" in the
// user's local data folder, beside the fallback folder of the tools
// (%LOCALAPPDATA%\VXRTUNE on Windows, ~/.local/share/VXRTUNE elsewhere).
//
// The launcher's own files there follow the rules of its other files: the
// folder is the user's alone (0700), and a file is never written through a
// link: whatever else stands at a file's place (a link, a FIFO) goes first,
// a folder there blocks it. Every failure is silent: the caller skips the
// file.
class LogFolder
{
public:
    // With its trailing slash.
    static QString path();

    // Makes the folder ready for the launcher's files: created with its
    // parents when missing, no link, the user's own and closed to others.
    static bool prepare(const QString &folder);

    // Makes the file's place ready (see the class comment) in a prepared
    // folder: true when nothing or a regular file stands there.
    static bool prepareFile(const QString &path);

    // Replaces the file's content whole: written beside it and renamed into
    // place, readable and writable by the user alone.
    static bool replaceFile(const QString &path, const QByteArray &content);
};
