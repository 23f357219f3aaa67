#include "core/language/setlanguage.h"

#include "core/app/constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVersionNumber>

#include <algorithm>

#include <new>

namespace {

const char *const kEnglishCatalogue = ":/QT_English.qm";
constexpr int kEnglish = 1;
constexpr int kChinese = 2;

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
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(piece) != piece.size())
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

// What became of a write to the record. Something else at the record's
// place (a folder) or at its folder's (a file) refuses it as a read-only file
// does, and is named apart: the user must clear it instead.
SetLanguage::StoreResult storeResult(const QSettings &settings, bool written)
{
    SetLanguage::StoreResult result;
    result.place = settings.fileName();
    if (written)
        return result;
    result.problem = SetLanguage::StoreResult::NotWritable;
    const QFileInfo record(result.place);
    const QFileInfo folder(record.absolutePath());
    if (record.exists() && !record.isFile()) {
        result.problem = SetLanguage::StoreResult::Blocked;
    } else if (folder.exists() && !folder.isDir()) {
        result.problem = SetLanguage::StoreResult::Blocked;
        result.place = folder.filePath();
    }
    return result;
}

// Stores a code in a record. A write merges the whole stored record, so
// every value in it is decoded first. A damaged value would throw there, and
// a write made anyway would stay pending in the toolkit and throw again,
// uncaught, from the next settings object's constructor: the record is
// written anew instead, without it.
SetLanguage::StoreResult store(QSettings &settings, int lang)
{
    if (!decodes([&] { settings.allKeys(); }))
        return storeResult(settings, rewriteDamaged(settings.fileName(), lang));
    // A record that cannot be written says so before the write; a failed
    // write says AccessError afterwards, unless a part of the record that
    // could not be read has taken the status first.
    if (!settings.isWritable())
        return storeResult(settings, false);
    settings.setValue(g_SettingKeyLang, lang);
    settings.sync();
    return storeResult(settings, settings.status() != QSettings::AccessError);
}

// The names of all records side by side with own, one per version
// installed ever.
QStringList recordNames(const QSettings &own)
{
#ifdef Q_OS_WIN
    // Keys side by side under HKEY_CURRENT_USER\Software.
    Q_UNUSED(own)
    return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat)
        .childGroups();
#else
    // Folders in the configuration folder: <config>/<name>/Setting.conf.
    QDir config = QFileInfo(own.fileName()).dir();
    if (!config.cdUp())
        return {};
    return config.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
#endif
}

// The choice an earlier version stored: English or Chinese from the newest
// record of a version below this one that holds either; 0 when none does.
// Records of newer versions, other names and other values do not count.
int earlierChoice(const QSettings &own)
{
    const QRegularExpression name(QStringLiteral("^%1 V([0-9]+(?:\\.[0-9]+)*)$")
                                      .arg(QRegularExpression::escape(g_AppName)));
    const QVersionNumber ownVersion = QVersionNumber::fromString(g_AppVersion.mid(1)).normalized();
    QList<QPair<QVersionNumber, QString>> earlier;
    for (const QString &record : recordNames(own)) {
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
        const QSettings settings(record.second, g_SettingApp);
        QVariant value;
        if (!decodes([&] { value = settings.value(g_SettingKeyLang); }))
            continue;
        bool number = false;
        const int code = value.toInt(&number);
        if (number && (code == kEnglish || code == kChinese))
            return code;
    }
    return 0;
}

} // namespace

SetLanguage *SetLanguage::instance()
{
    static SetLanguage *s_instance = nullptr;
    if (!s_instance)
        s_instance = new SetLanguage;
    return s_instance;
}

SetLanguage::SetLanguage()
    : m_translator(new QTranslator)
{
}

void SetLanguage::choose(int lang)
{
    m_chosenLang = lang;
    g_Lang = lang;
}

void SetLanguage::applyStartup(QSettings &settings)
{
    // An absent key, a value that is not a number or one that cannot be
    // decoded reads as 0.
    int stored = 0;
    if (!decodes([&] { stored = settings.value(g_SettingKeyLang).toInt(); }))
        stored = 0;
    // A new version's first start: the choice made with an earlier one
    // becomes this version's own.
    if (stored == 0) {
        stored = earlierChoice(settings);
        if (stored != 0)
            store(settings, stored);
    }
    if (stored == 0)
        stored = QLocale().language() == QLocale::Chinese ? kChinese : kEnglish;
    choose(stored);
    if (stored == kEnglish)
        setLanguage(kEnglish);
}

SetLanguage::StoreResult SetLanguage::toggle()
{
    // Every code but English shows the source texts, so the entry, which
    // then reads "English", leads to English in one step.
    choose(m_chosenLang == kEnglish ? kChinese : kEnglish);
    setLanguage(m_chosenLang);

    QSettings settings(g_AppTitle, g_SettingApp);
    return store(settings, m_chosenLang);
}

void SetLanguage::setLanguage(int lang)
{
    if (lang == m_currentLang)
        return;

    if (lang == kEnglish) {
        QCoreApplication::removeTranslator(m_translator);
        // A failed load keeps the current language; the translator stays out.
        if (!m_translator->load(QString::fromLatin1(kEnglishCatalogue)))
            return;
        QCoreApplication::installTranslator(m_translator);
    } else {
        QCoreApplication::removeTranslator(m_translator);
    }

    m_currentLang = lang;
    emit LanguageChaned();
}
