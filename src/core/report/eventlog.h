#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The event log: one line per click and per "--model" start, each a JSON
// object (its keys are listed in the README), so that support can read what
// the launcher did. The log lives in LogFolder and stays small: once a new
// line would take it past kMaxBytes it is rewritten with its newest
// kKeptLines lines, through a temporary file and a rename.
//
// Writing never fails a click and never waits: a log that cannot be written
// (read-only, a folder at its place, a folder that is not the user's) is
// skipped silently. An append costs one small write; the rewrite reads at
// most kMaxBytes.
class EventLog
{
public:
    static constexpr qint64 kMaxBytes = 100 * 1024;
    static constexpr int kKeptLines = 200;

    // The log in LogFolder, or the file at path.
    EventLog();
    explicit EventLog(const QString &path);

    QString path() const { return m_path; }

    // Appends the event as one line; false when the log was skipped.
    bool append(const QJsonObject &event) const;

    // The newest count lines, oldest first; none when the log cannot be read.
    QStringList lastLines(int count) const;

private:
    QStringList readLines() const;
    bool trimAndAppend(const QByteArray &line) const;

    QString m_path;
};
