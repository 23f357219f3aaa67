#pragma once

#include <QByteArray>
#include <QString>

// The folder of the event log and the diagnostic report: "VXRTUNE" in the
// user's local data folder, beside the fallback folder of the tools
// (%LOCALAPPDATA%\VXRTUNE on Windows, ~/.local/share/VXRTUNE elsewhere).
// It is a private folder and its files private files (core/system): every
// failure is silent, the caller skips the file.
class LogFolder
{
public:
    // With its trailing slash.
    static QString path();

    // Replaces the file's content whole in its prepared folder.
    static bool replaceFile(const QString &path, const QByteArray &content);
};
