// Built without the resource bundle, so the English catalogue is truly
// absent: switching to English must change nothing and announce nothing.

#include "core/app/constants.h"
#include "gui/mainwindow.h"
#include "core/language/setlanguage.h"
#include "testenv.h"

#include <QLabel>
#include <QMenu>
#include <QSettings>

// Qt Test runs the slots in the order declared here, and they share one SetLanguage singleton.
class TestNoCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void catalogueIsAbsent();
    void englishRequestChangesNothing();
    void toggleStillStoresTheChoice();
};

void TestNoCatalogue::catalogueIsAbsent()
{
    // The other two tests mean nothing if the catalogue is linked in.
    QVERIFY(!QFile::exists(QStringLiteral(":/QT_English.qm")));
}

void TestNoCatalogue::englishRequestChangesNothing()
{
    // The spy has to be connected before setLanguage, or it would miss an early signal.
    QSignalSpy changed(SetLanguage::instance(), &SetLanguage::LanguageChaned);
    SetLanguage::instance()->setLanguage(1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(SetLanguage::instance()->currentLanguage(), 0);
    // With no translator for it, translate hands back the source text.
    QCOMPARE(QCoreApplication::translate("MainWindow", "关于"), QStringLiteral("关于"));
}

void TestNoCatalogue::toggleStillStoresTheChoice()
{
    MainWindow window;
    QSignalSpy changed(SetLanguage::instance(), &SetLanguage::LanguageChaned);
    window.findChild<QMenu *>()->actions().at(0)->trigger();

    QCOMPARE(changed.count(), 0);
    QCOMPARE(g_Lang, 1);
    QCOMPARE(SetLanguage::instance()->chosenLanguage(), 1);
    // The entry still offers English: the choice is stored as 1, but the language shown is still
    // Chinese.
    QCOMPARE(window.findChild<QMenu *>()->actions().at(0)->text(), QStringLiteral("English"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("label_waiting"))->text(),
             QStringLiteral("请稍后..."));
    QCOMPARE(QSettings(g_AppTitle, g_SettingApp).value(g_SettingKeyLang).toInt(), 1);
}

VXRTUNE_TEST_MAIN(TestNoCatalogue)
#include "tst_nocatalogue.moc"
