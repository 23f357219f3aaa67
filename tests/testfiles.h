#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// Small file helpers shared by the tests that look at what a click left on
// disk and what it started.

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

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

inline Lstat lstatOf(const QString &path)
{
    Lstat result;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return result;
    result.exists = true;
    result.isRegular = S_ISREG(st.st_mode);
    result.isLink = S_ISLNK(st.st_mode);
    result.isDir = S_ISDIR(st.st_mode);
    result.mode = int(st.st_mode & 07777);
    result.inode = st.st_ino;
    result.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return result;
}

// One line a demo tool wrote when it started (VXR_DEMO_REPORT).
struct Report
{
    QString model;
    QStringList args;
    qint64 pid = 0;
    QString program;
};

inline QList<Report> readReports(const QString &path)
{
    QList<Report> reports;
    const QList<QByteArray> lines = contentOf(path).split('\n');
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        Report report;
        report.model = object.value(QStringLiteral("model")).toString();
        for (const QJsonValue &arg : object.value(QStringLiteral("args")).toArray())
            report.args.append(arg.toString());
        report.pid = qint64(object.value(QStringLiteral("pid")).toDouble());
        report.program = object.value(QStringLiteral("program")).toString();
        reports.append(report);
    }
    return reports;
}
