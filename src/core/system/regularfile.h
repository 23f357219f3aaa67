#pragma once

#include <QString>

class QFile;

// Opens what stands at a path for reading as it stands: never through a
// link, never waiting (a FIFO put there since it was looked at would wait
// for a writer), and judged by the open file itself rather than by an
// earlier look at the name.
class RegularFile
{
public:
    enum class Opened {
        File,       // a regular file, open for reading
        Absent,     // nothing stands there
        NotRegular, // a link, a folder, a FIFO, a device
        Refused     // the system refused the open (the user's rights)
    };

    // What the open file is.
    struct Facts
    {
        qint64 size = 0;
        int links = 1;
        // Windows: the user's profile folders keep other accounts' files
        // out, and every file counts as the user's.
        bool usersOwn = true;
        // The POSIX permission bits (07777); -1 on Windows, which has none.
        int mode = -1;
    };

    // Opens the regular file at path into file, read-only; *facts, when
    // given, says what it is.
    static Opened openRead(QFile &file, const QString &path, Facts *facts = nullptr);
};
