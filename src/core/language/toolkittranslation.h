#pragma once

#include <QObject>
#include <QTranslator>

// The toolkit's own texts (the buttons of standard dialogs such as the
// error box) in Chinese while the interface shows its Chinese source texts.
// The English catalogue needs none: the toolkit speaks English by itself.
//
// It follows SetLanguage without a say in the choice: the start-up
// language step and the toggle stay as they are, and this object only
// reads the language they applied.
class ToolkitTranslation : public QObject
{
    Q_OBJECT

public:
    // Applies the current language at once and follows every later change.
    explicit ToolkitTranslation(QObject *parent = nullptr);
    ~ToolkitTranslation() override;

    bool isLoaded() const { return m_loaded; }

private:
    void apply();

    QTranslator m_translator;
    bool m_loaded = false;
    bool m_installed = false;
};
