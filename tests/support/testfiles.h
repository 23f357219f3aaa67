#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// File helpers for the programs that look at what a click left on disk and
// what it started: the tests, the reliability driver and the benchmarks.

// The whole file; empty when it cannot be read.
QByteArray contentOf(const QString &path);

// Writes content in place of whatever file is at path.
bool writeFile(const QString &path, const QByteArray &content);
// The same, then the permission bits: 0444 and the like, which a launcher
// must cope with, are set as given.
bool writeFile(const QString &path, const QByteArray &content, mode_t mode);

bool chmodPath(const QString &path, mode_t mode);

// A file of size bytes that takes no disk: a hole, read as zeros.
bool writeSparse(const QString &path, qint64 size);

// Every copy's place in Documents and the fallback folder but the model's
// own in Documents, which its click writes: eleven places for six models.
QStringList otherCopyPlaces(const QString &model);

// The bundle entry of a model's tool, as the launcher carries it.
QByteArray bundleContent(const QString &model);

// Hexadecimal MD5 digests; the file's is read in pieces (a real tool weighs
// about 18 MB), and is empty when the file cannot be read.
QString md5Of(const QByteArray &data);
QString md5OfFile(const QString &path);

// The names in a folder, hidden ones included, sorted.
QStringList entriesOf(const QString &folder);

// Gives the owner write access back to every folder under path, path
// included and never through a link, so that what a test narrowed can be
// removed.
void reopenFolders(const QString &path);

// Deletes the tree at path, write-protected folders included, or the single
// file or link found there.
void removeTree(const QString &path);

// What is at the path itself: a symbolic link is not followed.
struct Lstat
{
    bool exists = false;
    bool isRegular = false;
    bool isLink = false;
    bool isDir = false;
    int mode = 0;
    ino_t inode = 0;
    qint64 mtimeNs = 0;
};

Lstat lstatOf(const QString &path);

// One line a demo tool wrote when it started (VXR_DEMO_REPORT).
struct Report
{
    QString model;
    QStringList args;
    qint64 pid = 0;
    QString program;
};

QList<Report> readReports(const QString &path);

// Whether a process has ended: gone, or an exited one that its new parent
// does not reap.
bool processGone(qint64 pid);
