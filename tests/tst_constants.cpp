#include "core/app/constants.h"

#include "testenv.h"
#include "vxrtune_facts.h"

#include <QFile>
#include <QTranslator>

// The program constants, and the bundle's registration during
// static initialisation (linked with BUNDLE).
//
// Two facts can only be seen before the application object exists, so the
// custom main() below records them first and the test functions check what
// it recorded: g_Lang as left by static initialisation, and whether a ":/"
// path already works.
namespace {
struct BeforeApplication
{
    int lang = -1;
    bool catalogueExists = false;
    qint64 catalogueBytesRead = -1;
    qint64 catalogueSize = -1;
    bool catalogueLoads = false;
    QString englishAbout;
};
BeforeApplication g_before;

void recordBeforeApplication()
{
    g_before.lang = g_Lang;

    QFile catalogue(QStringLiteral(":/QT_English.qm"));
    g_before.catalogueExists = catalogue.exists();
    g_before.catalogueSize = catalogue.size();
    if (catalogue.open(QIODevice::ReadOnly))
        g_before.catalogueBytesRead = catalogue.readAll().size();

    // The same route as the start-up language step: the translator's loader.
    QTranslator translator;
    g_before.catalogueLoads = translator.load(QStringLiteral(":/QT_English.qm"));
    g_before.englishAbout = translator.translate("MainWindow", "关于");
}
} // namespace

class TestConstants : public QObject
{
    Q_OBJECT

private slots:
    void strings_data();
    void strings();
    void appTitleJoinsNameAndVersion();
    void versionLabelFromVersionRecord();
    void modelList();
    void langIsZeroBeforeStartup();
    void bundleUsableBeforeApplication();
};

void TestConstants::strings_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // The project's facts as the build generated them (vxrtune_facts.h), the
    // settings record's organisation joined there on its own.
    QTest::newRow("g_AppName") << g_AppName << QStringLiteral(VXRTUNE_APP_NAME);
    QTest::newRow("g_AppVersion") << g_AppVersion << QStringLiteral(VXRTUNE_VERSION_LABEL);
    QTest::newRow("g_AppTitle") << g_AppTitle << QStringLiteral(VXRTUNE_SETTINGS_ORGANISATION);
    QTest::newRow("g_SettingKeyLang") << g_SettingKeyLang << QStringLiteral("Lang");
    QTest::newRow("g_SettingApp") << g_SettingApp << QStringLiteral(VXRTUNE_SETTINGS_APPLICATION);
}

void TestConstants::strings()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestConstants::appTitleJoinsNameAndVersion()
{
    // One blank between name and version, nothing before, after or besides.
    QCOMPARE(g_AppTitle, g_AppName + QLatin1Char(' ') + g_AppVersion);
    QCOMPARE(g_AppTitle.count(QLatin1Char(' ')), 1);
    QCOMPARE(g_AppTitle.indexOf(QLatin1Char(' ')), g_AppName.size());
}

void TestConstants::versionLabelFromVersionRecord()
{
    // "V", the major number, ".", then minor and patch run together: the
    // record's a.b.c.d shows as Va.bc.
    const QStringList numbers = QStringLiteral(VXRTUNE_VERSION_STRING).split(QLatin1Char('.'));
    QCOMPARE(numbers.size(), 4);
    QCOMPARE(g_AppVersion,
             QLatin1Char('V') + numbers.at(0) + QLatin1Char('.') + numbers.at(1) + numbers.at(2));
}

void TestConstants::modelList()
{
    const QStringList expected = {
        QStringLiteral(VXRTUNE_MODEL_1), QStringLiteral(VXRTUNE_MODEL_2),
        QStringLiteral(VXRTUNE_MODEL_3), QStringLiteral(VXRTUNE_MODEL_4),
        QStringLiteral(VXRTUNE_MODEL_5), QStringLiteral(VXRTUNE_MODEL_6),
    };
    QCOMPARE(g_ModelList.size(), 6);
    QCOMPARE(g_ModelList, expected);
    QCOMPARE(g_ModelList.at(3), QStringLiteral(VXRTUNE_MODEL_4));
    QCOMPARE(g_ModelList.last(), QStringLiteral(VXRTUNE_MODEL_6));
}

void TestConstants::langIsZeroBeforeStartup()
{
    // Static initialisation leaves 0; this test runs no start-up step, so it
    // stays 0 after the application object exists too.
    QCOMPARE(g_before.lang, 0);
    QCOMPARE(g_Lang, 0);
}

void TestConstants::bundleUsableBeforeApplication()
{
    QVERIFY2(g_before.catalogueExists, "\":/QT_English.qm\" missing before QApplication");
    QVERIFY(g_before.catalogueSize > 0);
    QCOMPARE(g_before.catalogueBytesRead, g_before.catalogueSize);
    QVERIFY2(g_before.catalogueLoads,
             "QTranslator could not load \":/QT_English.qm\" before QApplication");
    QCOMPARE(g_before.englishAbout, QStringLiteral("About"));
}

int main(int argc, char *argv[])
{
    recordBeforeApplication();
    return runTestSuite<TestConstants>(argc, argv);
}

#include "tst_constants.moc"
