#include "core/language/settingsrecord.h"

#include "core/app/constants.h"
#include "core/language/languagecodes.h"
#include "core/system/nativesettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVersionNumber>

#include <algorithm>
#include <limits>
#include <new>

namespace {


// The one guard for a damaged record. A value stored as a serialised toolkit
// type is decoded when its section is read; a damaged one can claim a list of
// thousands of millions of entries, whose allocation throws. False when the
// read threw.
template<typename Read>
bool decodes(Read read)
{
    try {
        read();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// The readable values of one piece of an ini record, read through a
// settings object of their own so that a damaged value throws there. Each
// piece gets a file name of its own: the toolkit caches what it read per name.
bool readPiece(const QByteArray &piece, const QTemporaryDir &scratchDir, QVariantMap *values)
{
    static int s_pieces = 0;
    const QString scratch = scratchDir.filePath(QStringLiteral("piece%1.ini").arg(++s_pieces));
    {
        QFile file(scratch);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(piece) != piece.size())
            return false;
    }
    QSettings reader(scratch, QSettings::IniFormat);
    QVariantMap found;
    const bool ok = decodes([&] {
        for (const QString &key : reader.allKeys())
            found.insert(key, reader.value(key));
    });
    if (ok)
        values->insert(found);
    return ok;
}

bool writeRecord(const QString &recordPath, const QVariantMap &kept);

// Writes the record anew when its file holds a value that cannot be decoded:
// every value that can still be read is kept, the damaged ones give way, and
// the language takes the new code. False when the record is
// no file of this format, or may not be written.
bool rewriteDamaged(const QString &recordPath, int lang)
{
    const QFileInfo record(recordPath);
    if (!record.isFile() || !record.isWritable())
        return false;
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();

    QTemporaryDir scratchDir;
    if (!scratchDir.isValid())
        return false;

    // Section by section; a section that does not decode, line by line.
    QVariantMap kept;
    QList<QByteArray> section;
    const auto flush = [&] {
        if (section.isEmpty())
            return;
        if (!readPiece(section.join('\n'), scratchDir, &kept)) {
            const bool hasHeader = section.first().trimmed().startsWith('[');
            const QByteArray header = hasHeader ? section.first() + '\n' : QByteArray();
            for (int i = hasHeader ? 1 : 0; i < section.size(); ++i)
                readPiece(header + section.at(i), scratchDir, &kept);
        }
        section.clear();
    };
    for (const QByteArray &line : lines) {
        if (line.trimmed().startsWith('['))
            flush();
        section.append(line);
    }
    flush();
    kept.insert(g_SettingKeyLang, lang);
    return writeRecord(recordPath, kept);
}

// Writes the record's file anew with the values given.
bool writeRecord(const QString &recordPath, const QVariantMap &kept)
{
    QTemporaryDir scratchDir;
    if (!scratchDir.isValid())
        return false;
    QByteArray content;
    {
        const QString fresh = scratchDir.filePath(QStringLiteral("record.ini"));
        QSettings writer(fresh, QSettings::IniFormat);
        for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
            writer.setValue(it.key(), it.value());
        writer.sync();
        if (writer.status() != QSettings::NoError)
            return false;
        QFile written(fresh);
        if (!written.open(QIODevice::ReadOnly))
            return false;
        content = written.readAll();
    }
    // Written beside the record and renamed over it when complete.
    QSaveFile replacement(recordPath);
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(content) != content.size())
        return false;
    return replacement.commit();
}

// The names of all records, one per version installed ever.
QStringList recordNames()
{
    return NativeSettings::organisations();
}

} // namespace

SettingsRecord::SettingsRecord()
    : SettingsRecord(g_AppTitle)
{}

SettingsRecord::SettingsRecord(const QString &organisation)
{
    NativeSettings::Opened opened = NativeSettings::open(organisation, g_SettingApp, kMaxBytes);
    m_fileName = opened.fileName;
    m_settings = std::move(opened.settings);
    m_oversized = opened.oversized;
}

SettingsRecord::~SettingsRecord() = default;

int SettingsRecord::codeOf(const QVariant &value)
{
    bool number = false;
    const qlonglong code = value.toLongLong(&number);
    if (!number || code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
        return 0;
    return int(code);
}

int SettingsRecord::storedCode() const
{
    if (!m_settings)
        return 0;
    int code = 0;
    if (!decodes([&] { code = codeOf(m_settings->value(g_SettingKeyLang)); }))
        return 0;
    return code;
}

bool SettingsRecord::store(int code)
{
    if (!NativeSettings::writableWithoutWait(m_fileName))
        return false;
    if (m_oversized)
        return QFileInfo(m_fileName).isWritable()
               && writeRecord(m_fileName, {{g_SettingKeyLang, code}});
    if (!m_settings)
        return false;
    // A write merges the whole stored record, so every value in it is
    // decoded first. A damaged value would throw there, and a write made
    // anyway would stay pending in the toolkit and throw again, uncaught,
    // from the next settings object's constructor: the record is written
    // anew instead, without it.
    if (!decodes([&] { m_settings->allKeys(); }))
        return rewriteDamaged(m_fileName, code);
    // A record that cannot be written says so before the write; a failed
    // write says AccessError afterwards, unless a part of the record that
    // could not be read has taken the status first.
    if (!m_settings->isWritable())
        return false;
    m_settings->setValue(g_SettingKeyLang, code);
    m_settings->sync();
    return m_settings->status() != QSettings::AccessError;
}

int SettingsRecord::earlierChoice()
{
    const QRegularExpression name(
        QStringLiteral("^%1 V([0-9]+(?:\\.[0-9]+)*)$").arg(QRegularExpression::escape(g_AppName)));
    const QVersionNumber ownVersion = QVersionNumber::fromString(g_AppVersion.mid(1)).normalized();
    QList<QPair<QVersionNumber, QString>> earlier;
    for (const QString &record : recordNames()) {
        const QRegularExpressionMatch match = name.match(record);
        if (!match.hasMatch())
            continue;
        // A number too large to read ends the version early: malformed too.
        const QString text = match.captured(1);
        int readUpTo = 0;
        const QVersionNumber version = QVersionNumber::fromString(text, &readUpTo).normalized();
        if (readUpTo == text.size() && version < ownVersion)
            earlier.append({version, record});
    }
    std::sort(earlier.begin(), earlier.end(),
              [](const auto &a, const auto &b) { return b.first < a.first; });
    for (const auto &record : earlier) {
        const int code = SettingsRecord(record.second).storedCode();
        if (code == kEnglish || code == kChinese)
            return code;
    }
    return 0;
}
