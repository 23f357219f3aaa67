#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The event log: one line per click and per "--model" start, each a JSON
// object (its keys are listed in the README), so that support can read what
// the launcher did. The log is a private file in LogFolder and stays small:
// once a new line would take it past kMaxBytes it is rewritten with its
// newest complete lines (at most kKeptLines, half the bound), read from its
// end, through a temporary file and a rename.
//
// Launchers at work at once take turns on the log (a lock file beside it,
// the size looked at again under it), so that no line is lost; every event
// starts on a line of its own, also after a line left cut (a full disk).
//
// Writing never fails a click and never waits long: a log that cannot be
// written (read-only, a folder at its place, a folder another account can
// change) is skipped silently.
class EventLog
{
public:
    static constexpr qint64 kMaxBytes = 100 * 1024;
    static constexpr int kKeptLines = 200;
    // How long an append waits for another launcher's turn; past it, the
    // line is appended without the rewrite.
    static constexpr int kTurnWaitMs = 1000;

    // The log in LogFolder, or the file at path.
    EventLog();
    explicit EventLog(const QString &path);

    QString path() const { return m_path; }

    // Appends the event as one line; false when the log was skipped.
    bool append(const QJsonObject &event) const;

    // Whether the log's folder is one no other account can change: only
    // then is the log read.
    bool inTrustedFolder() const;

    // The newest count complete lines, oldest first; none when the log
    // cannot be read or its folder is not trusted.
    QStringList lastLines(int count) const;

private:
    // The complete lines within the last maxBytes of the log.
    QByteArray tail(qint64 maxBytes) const;
    bool rewriteWith(const QByteArray &line) const;

    QString m_path;
};
