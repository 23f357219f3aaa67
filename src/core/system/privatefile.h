#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// A file of the launcher's own (the event log, the report): the user's
// alone, with one name, in a folder PrivateFolder prepared. It is written
// only through its own open file: whatever else stands at its place (a
// link, a second name of another file, another account's file, a FIFO) is
// taken away by its name, never written through and never changed, and a
// new file takes the place. A folder there blocks it.
class PrivateFile
{
public:
    // Opens the file for reading and appending (every write goes to its
    // end), created owner-only when missing. False when the place cannot be
    // cleared or the file cannot be opened: a read-only file of the user's
    // stays as it is.
    static bool openAppend(QFile &file, const QString &path);

    // Replaces the content whole: written beside the file and renamed into
    // its place, owner-only; the rename replaces whatever stood there.
    static bool replace(const QString &path, const QByteArray &content);
};
