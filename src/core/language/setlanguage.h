#pragma once

#include <QObject>
#include <QString>

class SettingsRecord;
class QTranslator;

// The interface language, in one place: the code the user has chosen (read
// from the settings record at start-up, switched by the menu's toggle and
// stored back; the record itself is SettingsRecord's), and the one
// translator of the English catalogue, switched in and out of the
// application to apply a code. g_Lang mirrors the chosen code.
//
// Created on first use and never destroyed: the translator must outlive every
// window that shows its texts.
class SetLanguage : public QObject
{
    Q_OBJECT

public:
    static SetLanguage *instance();

    // The decision taken once at start, before any window exists: the stored
    // code wins; without a usable one, the English or Chinese choice stored
    // by the newest earlier version (its own record, named after it), which
    // is then stored in this record; without that either, a Chinese system
    // locale keeps the source texts and any other locale installs the
    // English catalogue. The locale's decision is not written. The Language
    // policy, when set, rules over all of these and nothing is read or stored.
    void applyStartup(SettingsRecord &record);

    // Whether the administrator's Language policy sets the language: then
    // the toggle does nothing.
    static bool ruledByPolicy();

    // What became of storing a chosen code in the settings record.
    struct StoreResult
    {
        enum Problem {
            Stored,      // the record holds the code
            NotWritable, // the record cannot be written: read-only, or no rights
            Blocked,     // something else stands at the record's place or at its folder's
        };
        Problem problem = Stored;
        QString place; // the record's file (its registry key on Windows), or what blocks it
    };

    // The menu's language entry: English unless English is the chosen code,
    // then Chinese. Applies the new code, then stores it in the record; the
    // new language holds for this run even when it could not be stored.
    StoreResult toggle();

    // The code the user has chosen: 0 not chosen yet, 1 English, 2 Chinese,
    // anything else from an edited record (shown as the source texts).
    int chosenLanguage() const { return m_chosenLang; }

    // Applies a language code: 1 installs the English catalogue, any other
    // code shows the source texts. Emits LanguageChaned after a change.
    void setLanguage(int lang);

    // Where the chosen code came from.
    enum class Source {
        None,           // nothing chosen yet (before start-up)
        Record,         // this version's settings record
        EarlierVersion, // an earlier version's record, taken over at this first start
        Locale,         // the system locale: nothing was stored
        Menu,           // the menu's toggle, in this run
        Policy,         // the administrator's Language policy
    };
    Source source() const { return m_source; }

    // The code last applied; 0 until a code is applied.
    int currentLanguage() const { return m_currentLang; }

signals:
    void LanguageChaned();

private:
    SetLanguage();

    void choose(int lang);

    QTranslator *m_translator;
    int m_currentLang = 0;
    int m_chosenLang = 0;
    Source m_source = Source::None;
};
