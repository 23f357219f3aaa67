#include "core/language/setlanguage.h"

#include "core/app/constants.h"
#include "core/language/languagecodes.h"
#include "core/language/settingsrecord.h"
#include "core/policy/policies.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

namespace {

const char *const kEnglishCatalogue = ":/QT_English.qm";

// What became of a write to the record. Something else at the record's
// place (a folder) or at its folder's (a file) refuses it as a read-only file
// does, and is named apart: the user must clear it instead.
SetLanguage::StoreResult storeResult(const QString &recordPath, bool written)
{
    SetLanguage::StoreResult result;
    result.place = recordPath;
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
{}

void SetLanguage::choose(int lang)
{
    m_chosenLang = lang;
    g_Lang = lang;
}

void SetLanguage::applyStartup(SettingsRecord &record)
{
    // The administrator's language rules over the stored one and the
    // locale; the record is neither read nor written while it holds.
    if (ruledByPolicy()) {
        m_source = Source::Policy;
        choose(Policies::inForce().language);
        if (m_chosenLang == kEnglish)
            setLanguage(kEnglish);
        return;
    }
    // An absent key, a value that is not a number or one that cannot be
    // decoded reads as 0.
    int stored = record.storedCode();
    m_source = Source::Record;
    // A new version's first start: the choice made with an earlier one
    // becomes this version's own.
    if (stored == 0) {
        stored = SettingsRecord::earlierChoice();
        m_source = Source::EarlierVersion;
        if (stored != 0)
            record.store(stored);
    }
    if (stored == 0) {
        stored = QLocale().language() == QLocale::Chinese ? kChinese : kEnglish;
        m_source = Source::Locale;
    }
    choose(stored);
    if (stored == kEnglish)
        setLanguage(kEnglish);
}

bool SetLanguage::ruledByPolicy()
{
    return Policies::inForce().language != 0;
}

SetLanguage::StoreResult SetLanguage::toggle()
{
    // The menu's entry is disabled then; nothing else may switch or store.
    if (ruledByPolicy())
        return {};
    // Every code but English shows the source texts, so the entry, which
    // then reads "English", leads to English in one step.
    choose(m_chosenLang == kEnglish ? kChinese : kEnglish);
    m_source = Source::Menu;
    setLanguage(m_chosenLang);

    SettingsRecord record;
    return storeResult(record.fileName(), record.store(m_chosenLang));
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
