#include "core/report/eventlog.h"

#include "core/report/logfolder.h"
#include "core/system/fileentry.h"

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
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    if (!LogFolder::prepare(QFileInfo(m_path).absolutePath()) || !LogFolder::prepareFile(m_path))
        return false;
    if (QFileInfo(m_path).size() + line.size() > kMaxBytes)
        return trimAndAppend(line);
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    file.setPermissions(kOwnerOnlyFile);
    return file.write(line) == line.size();
}

bool EventLog::trimAndAppend(const QByteArray &line) const
{
    QStringList lines = readLines();
    // Room for the new line within half the bound, so that the next
    // rewrite is many clicks away.
    qint64 size = line.size();
    int keep = 0;
    while (keep < lines.size() && keep < kKeptLines - 1) {
        const qint64 next = lines.at(lines.size() - 1 - keep).toUtf8().size() + 1;
        if (size + next > kMaxBytes / 2)
            break;
        size += next;
        ++keep;
    }
    QByteArray content;
    for (const QString &kept : lines.mid(lines.size() - keep))
        content += kept.toUtf8() + '\n';
    return LogFolder::replaceFile(m_path, content + line);
}

QStringList EventLog::readLines() const
{
    // Only a regular file is read, never through a link: reading a FIFO
    // would wait for a writer.
    const QFileInfo info(m_path);
    if (info.isSymLink() || !info.isFile())
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.read(2 * kMaxBytes));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList EventLog::lastLines(int count) const
{
    const QStringList lines = readLines();
    return lines.mid(qMax(0, lines.size() - count));
}
