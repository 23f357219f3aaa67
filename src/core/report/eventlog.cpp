#include "core/report/eventlog.h"

#include "core/policy/policies.h"
#include "core/report/logfolder.h"
#include "core/system/foldertrust.h"
#include "core/system/privatefile.h"
#include "core/system/privatefolder.h"
#include "core/system/regularfile.h"
#include "core/system/safelockfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

EventLog::EventLog()
    : m_path(LogFolder::path() + QStringLiteral("events.log"))
{}

EventLog::EventLog(const QString &path)
    : m_path(path)
{}

bool EventLog::append(const QJsonObject &event) const
{
    // The administrator's EventLog policy: no line at all.
    if (Policies::inForce().eventLogOff)
        return false;
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    if (!PrivateFolder::prepare(QFileInfo(m_path).absolutePath()))
        return false;
    SafeLockFile turn(m_path + QStringLiteral(".lock"));
    const bool ourTurn = turn.clearPlace() && turn.tryLock(kTurnWaitMs);
    QFile file;
    if (!PrivateFile::openAppend(file, m_path))
        return false;
    const qint64 size = file.size();
    if (ourTurn && size + line.size() + 1 > kMaxBytes) {
        file.close();
        return rewriteWith(line);
    }
    // A line left without its end (a write cut by a full disk) is ended
    // first, so that this event stays whole.
    QByteArray text = line;
    if (size > 0 && file.seek(size - 1) && file.read(1) != "\n")
        text.prepend('\n');
    return file.write(text) == text.size();
}

bool EventLog::rewriteWith(const QByteArray &line) const
{
    // Room for the new line within half the bound, so that the next
    // rewrite is many clicks away.
    const QByteArray kept = tail(kMaxBytes);
    qint64 from = kept.size();
    int lines = 0;
    while (from > 0 && lines < kKeptLines - 1) {
        const int endBefore = from >= 2 ? kept.lastIndexOf('\n', int(from) - 2) : -1;
        const qint64 start = endBefore + 1;
        if (line.size() + kept.size() - start > kMaxBytes / 2)
            break;
        from = start;
        ++lines;
    }
    return PrivateFile::replace(m_path, kept.mid(int(from)) + line);
}

QByteArray EventLog::tail(qint64 maxBytes) const
{
    QFile file;
    if (RegularFile::openRead(file, m_path) != RegularFile::Opened::File)
        return {};
    const qint64 size = file.size();
    // One byte more than asked: it tells whether the first line read is
    // whole (the byte before it ends a line) or cut.
    const qint64 start = qMax<qint64>(0, size - maxBytes - 1);
    if (!file.seek(start))
        return {};
    QByteArray text = file.read(size - start);
    if (start > 0) {
        const int cut = text.indexOf('\n');
        text.remove(0, cut < 0 ? text.size() : cut + 1);
    }
    // A last line without its end was cut.
    text.truncate(text.lastIndexOf('\n') + 1);
    return text;
}

bool EventLog::inTrustedFolder() const
{
    return FolderTrust::judge(QFileInfo(m_path).absolutePath()) == FolderTrust::Verdict::Trusted;
}

QStringList EventLog::lastLines(int count) const
{
    if (!inTrustedFolder())
        return {};
    const QStringList lines =
        QString::fromUtf8(tail(kMaxBytes)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(qMax(0, lines.size() - count));
}
