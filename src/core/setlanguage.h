#pragma once

#include <QObject>

class QTranslator;

// Owns the one translator of the English catalogue and switches it in and
// out of the application. Created on first use and never destroyed: the
// translator must outlive every window that shows its texts.
class SetLanguage : public QObject
{
    Q_OBJECT

public:
    static SetLanguage *instance();

    // Applies a language code: 1 installs the English catalogue, any other
    // code shows the source texts. Emits LanguageChaned after a change.
    void setLanguage(int lang);

    int currentLanguage() const { return m_currentLang; }

signals:
    void LanguageChaned();

private:
    SetLanguage();

    QTranslator *m_translator;
    int m_currentLang = 0;
};
