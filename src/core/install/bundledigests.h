#pragma once

#include "core/system/stopflag.h"

#include <QDeadlineTimer>
#include <QString>

class QIODevice;

#include <initializer_list>

// MD5 digests: of the tools in the bundle, computed by the build from the
// very files the bundle is made of and compiled in beside it, and of files
// on disk. A click then digests only the copy on disk, never the 18 MB
// bundle entry.
//
// The build generates one unit per bundle that registers its digests during
// static initialisation; targets without the bundle register none.
class BundleDigests
{
public:
    struct Entry
    {
        const char *bundlePath; // ":/exe/<model>.exe"
        const char *md5Hex;     // 32 lower-case hex digits
    };

    struct Registration
    {
        Registration(std::initializer_list<Entry> entries);
    };

    // The embedded digest of a bundle entry; empty when none was embedded.
    static QString of(const QString &bundlePath);

    // The digest of a bundle entry: the embedded one, or, for a path without
    // one, computed once and remembered (the bundle never changes while the
    // launcher runs). Safe on any thread.
    static QString digestOf(const QString &bundlePath);

    // MD5 of a file's whole content as 32 lower-case hex digits; a file that
    // is not a regular file or cannot be opened counts as empty input.
    // Serves bundle and disk paths.
    static QString md5Hex(const QString &path);

    // MD5 of what is left to read from an open device, read in blocks with
    // a look at the stop flag and the deadline between them; empty when
    // stopped, past the deadline or when a read failed.
    static QString md5Hex(QIODevice &device, const StopFlag *stop,
                          QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    enum class Match { Same, Different, Stopped };

    // Whether what is left to read from an open copy is the bundle entry:
    // read in blocks beside the entry, with a look at the stop flag between
    // them. The first block that differs ends the read, so an outdated copy
    // of the entry's size costs no more than its first difference; an equal
    // copy is read once, whole, and its digest (*md5) must also be the
    // entry's.
    static Match compare(QIODevice &copy, const QString &bundlePath, const StopFlag *stop,
                         QString *md5 = nullptr);
};
