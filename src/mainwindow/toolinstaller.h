#pragma once

#include <QString>

// The file work behind a click on a model: the extraction folder under
// Documents, and keeping the extracted copy of a model's tool identical to
// the one carried in the bundle.
//
// A copy is written only when it is missing or its MD5 digest differs from
// the bundle entry's; it is written through a temporary file in the same
// folder and renamed into place when complete, so the tool's name never
// shows a partly written file. Launchers running at the same time take
// turns through a lock file in the folder.
class ToolInstaller
{
public:
    enum class Outcome {
        Copied,        // there was no copy; a fresh one was written
        CopyFailed,    // there was no copy and writing one failed
        UpToDate,      // the copy matched the bundle entry; nothing was written
        Replaced,      // the copy differed and was replaced
        ReplaceFailed, // the copy differed and could not be removed, so it stays
        RewriteFailed, // the copy differed, was removed, and writing the new one failed
    };

    // Documents folder + "/VXR_APP/" (the trailing slash belongs to it).
    static QString extractionFolder();
    static QString targetPath(const QString &folder, const QString &model);
    static QString bundlePath(const QString &model);

    // Creates the folder with its missing parents when nothing exists at its
    // place, writing one debug line with the result. Returns true when it
    // had to be created (whether or not that succeeded).
    static bool ensureFolder(const QString &folder);

    // Brings the copy at targetPath up to date with the bundle entry.
    static Outcome bringUpToDate(const QString &bundlePath, const QString &targetPath);

    // MD5 of a file's whole content as 32 lower-case hex digits; a file that
    // cannot be opened counts as empty input. Serves bundle and disk paths.
    static QString md5Hex(const QString &path);

    // The bundle never changes while the launcher runs, so the digest of a
    // bundle entry is computed once and remembered.
    static QString bundleDigest(const QString &bundlePath);

private:
    static bool writeCopy(const QString &bundlePath, const QString &targetPath);
    static void removeLeftovers(const QString &targetPath);
};
