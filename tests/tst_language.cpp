/*
 * Checks which language the launcher starts in, what its language toggle changes and stores, and
 * what happens when the settings record is missing, damaged, blocked or left by another version. A
 * case lays out a home folder, runs this executable on it as a child, and the child prints one
 * JSON array of window snapshots for the parent to compare. Element 0 is the state after start-up
 * and element n the state after toggle n, so n toggles give n + 1 elements. An empty array means
 * the set-up or the child failed, which is why cases check the size first. The last two cases work
 * in the parent process itself.
 */
#include "core/app/constants.h"
#include "gui/mainwindow.h"
#include "core/language/setlanguage.h"
#include "core/language/settingsrecord.h"
#include "testenv.h"
#include "testfiles.h"
#include "core/language/toolkittranslation.h"
#include "vxrtune_facts.h"
#include "widgetdriving.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QVersionNumber>

#include <sys/stat.h>

// The start-up decision depends on process-wide state (the locale, the
// settings folder, the language singleton), so each case runs this binary
// again as a probe in a fresh process and reads back what it saw.
namespace {

// probeIn() passes this as the first argument, with the toggle count after it, and main() looks
// for it before the test runner sees the command line.
const char kProbeFlag[] = "--probe";

// Settings records by name ("VXRTUNE V1.13"), with their text.
using Records = QMap<QString, QByteArray>;

// The names are computed at run time, hence byte arrays in the list. A name given twice keeps its
// last text, as insert() replaces.
Records records(std::initializer_list<std::pair<QByteArray, QByteArray>> list)
{
    Records result;
    for (const auto &entry : list)
        result.insert(QString::fromLatin1(entry.first), entry.second);
    return result;
}

// The numbers of this version's label, after its "V".
QVector<int> ownVersion()
{
    // A label "V1.13" loses its first character and gives {1, 13}.
    return QVersionNumber::fromString(QStringLiteral(VXRTUNE_VERSION_LABEL).mid(1)).segments();
}

// The record name of another version, placed from this one: its last
// number moved by step (-1 is the version just before). The cases keep
// their meaning whatever the version, as long as the last number is at
// least 5.
QByteArray otherVersion(int step)
{
    QVector<int> numbers = ownVersion();
    // No borrow from the number before it: from 1.13, step -5 gives 1.8 and step -1 gives 1.12,
    // but from 1.3 a step of -5 would go below zero.
    numbers.last() += step;
    return QByteArray(VXRTUNE_APP_NAME " V") + QVersionNumber(numbers).toString().toLatin1();
}

// The record name of the next major version ("VXRTUNE V2").
QByteArray nextMajorVersion()
{
    // The name ends after one number, so it also tests that versions of different length are
    // ordered rightly: 2 is newer than 1.13.
    return QByteArray(VXRTUNE_APP_NAME " V") + QByteArray::number(ownVersion().first() + 1);
}

// Takes one snapshot for the parent. The keys are a contract with the test cases: a key renamed
// here alone reads as 0 or an empty string there. Widgets are found by object name and menu
// entries by position, 0 being the language entry and 1 the about entry.
QJsonObject windowState(MainWindow &window)
{
    auto *menu = window.findChild<QMenu *>();
    QJsonObject state;
    // This and the next value are recorded apart because they can differ: after a Chinese start-up
    // the cases expect 2 here and 0 from currentLanguage().
    state.insert(QStringLiteral("gLang"), g_Lang);
    state.insert(QStringLiteral("current"), SetLanguage::instance()->currentLanguage());
    state.insert(QStringLiteral("action"), menu->actions().at(0)->text());
    state.insert(QStringLiteral("about"), menu->actions().at(1)->text());
    state.insert(QStringLiteral("waiting"),
                 window.findChild<QLabel *>(QStringLiteral("label_waiting"))->text());
    state.insert(QStringLiteral("heading"),
                 window.findChild<QLabel *>(QStringLiteral("label_selectMAC"))->text());
    // The picture buttons' names and tooltips, in the title strip's order.
    QJsonArray names;
    // Two strings per button, name then tooltip, so the array holds six in a fixed order that
    // toggleFromChinese() compares as a whole.
    for (const char *name : {"QBtn_about", "QBtn_mini", "QBtn_Close"}) {
        const auto *button = window.findChild<QWidget *>(QString::fromLatin1(name));
        names.append(button->accessibleName());
        names.append(button->toolTip());
    }
    state.insert(QStringLiteral("buttonNames"), names);
    // The language entry as the open menu draws it.
    menu->popup(QPoint(100, 100));
    // Drawn off screen: grab() paints the widget itself.
    const QImage entry = menu->grab().toImage().copy(menu->actionGeometry(menu->actions().at(0)));
    // The menu had to be popped up first so that it was laid out and the entry's geometry was
    // valid. It is hidden again so that no open popup is left for the next toggle.
    menu->hide();
    // A hash is enough, as the pictures are only compared for equality, and it keeps the output
    // short. fromRawData() copies nothing, so the image must live until the hash is done, which it
    // does here.
    state.insert(QStringLiteral("entryPixels"),
                 QString::fromLatin1(
                     QCryptographicHash::hash(
                         QByteArray::fromRawData(reinterpret_cast<const char *>(entry.constBits()),
                                                 int(entry.sizeInBytes())),
                         QCryptographicHash::Md5)
                         .toHex()));
    // The record's text as stored: a damaged record cannot go through a
    // settings object without throwing.
    const QString recordPath = SettingsRecord().fileName();
    // Starts as JSON null and stays so without a language line, which the parent reads back as an
    // empty string.
    QJsonValue stored;
    // A FIFO there is never opened.
    const QByteArray record = QFileInfo(recordPath).isFile() ? contentOf(recordPath) : QByteArray();
    // Groups are not followed: a line starting with "Lang=" counts wherever it stands, and the
    // last one wins. "Lang=2" gives "2". An empty record splits into one empty line, which matches
    // nothing.
    for (const QByteArray &line : record.split('\n')) {
        if (line.startsWith("Lang="))
            stored = QString::fromUtf8(line.mid(5));
    }
    state.insert(QStringLiteral("stored"), stored);
    // True for whatever stands at the path, a folder or a FIFO too. It tells "no record" from "a
    // record without a choice", which the stored value alone cannot.
    state.insert(QStringLiteral("recordFile"), QFileInfo::exists(recordPath));
    // The standard button text, from the toolkit's own catalogue or none.
    state.insert(QStringLiteral("okButton"), QCoreApplication::translate("QPlatformTheme", "OK"));
    return state;
}

// Starts up as the launcher does, then toggles the language `toggles` times.
int runProbe(int argc, char *argv[])
{
    // Read before QApplication is made, since that takes the options it knows out of argv. A
    // missing or unreadable count gives 0, which means start-up only.
    const int toggles = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
    QApplication app(argc, argv);
    {
        // The choice is applied before the window is built, so the first snapshot shows what
        // start-up itself produced. The record object is gone before the first toggle.
        SettingsRecord settings;
        SetLanguage::instance()->applyStartup(settings);
    }
    // As main() does, after the choice: it must not change it.
    ToolkitTranslation toolkitTexts;
    // Connected after the start-up choice, so a signal sent during start-up is not counted.
    int emitted = 0;
    QObject::connect(SetLanguage::instance(), &SetLanguage::LanguageChaned,
                     [&emitted] { ++emitted; });

    MainWindow window;
    // The boxes a toggle shows, each as its text and informative text,
    // closed as their user would.
    QJsonArray boxes;
    // The probe never calls exec(), so this timer can only fire in an event loop started inside
    // trigger(), such as that of a modal box. Without it such a box would wait for a click and the
    // parent would run into its time limit.
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&boxes] {
        for (QMessageBox *box : visibleMessageBoxes()) {
            // The texts are taken before the button is pressed, because the box may not outlive
            // the press.
            boxes.append(QJsonArray{box->text(), box->informativeText()});
            pressOk(box);
        }
    });
    boxWatch.start(20);
    QJsonArray states{windowState(window)};
    for (int i = 0; i < toggles; ++i) {
        // Both are cleared for each toggle, so a snapshot holds that toggle's own signals and
        // boxes, not a running total.
        emitted = 0;
        boxes = QJsonArray();
        // trigger() takes the way a click on the language entry takes and returns once the
        // connected slots have run, so the snapshot below shows the finished switch.
        window.findChild<QMenu *>()->actions().at(0)->trigger();
        QJsonObject state = windowState(window);
        state.insert(QStringLiteral("signals"), emitted);
        state.insert(QStringLiteral("boxes"), boxes);
        states.append(state);
    }
    // Compact output stays on one line. probeIn() parses just the last line of the output, so
    // indented JSON would break it.
    QTextStream(stdout) << QJsonDocument(states).toJson(QJsonDocument::Compact) << '\n';
    // probeIn() does not look at the exit code. The printed array is the only result.
    return 0;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name.
class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void startupDecision_data();
    void startupDecision();
    void choiceFromEarlierVersion_data();
    void choiceFromEarlierVersion();
    void toggleFromChinese();
    void toggleFromOutOfRangeCode_data();
    void toggleFromOutOfRangeCode();
    void recordThatIsNoFile_data();
    void recordThatIsNoFile();
    void toggleRewritesDamagedRecord_data();
    void toggleRewritesDamagedRecord();
    void menuKeepsOneFont();
    void switchNotStoredIsToldOnce_data();
    void switchNotStoredIsToldOnce();
    void recordLivesInNativeSettings();
    void setLanguageOnlyEmitsOnChange();

private:
    // Runs the probe with a stored value (null: no record) and a locale.
    QJsonArray probe(const QVariant &stored, const QString &locale, int toggles);
    // The same with the record's whole text (null: no record); *after is
    // the record's text when the probe has ended. *others: the records of
    // other versions by name ("VXRTUNE V1.13") with their text, replaced by
    // their text when the probe has ended.
    // *odd: paths below the configuration folder where a FIFO ("fifo") or a
    // folder ("folder") stands.
    QJsonArray probeRecord(const QByteArray &record, const QString &locale, int toggles,
                           QByteArray *after = nullptr, QMap<QString, QByteArray> *others = nullptr,
                           const QMap<QString, QString> &odd = {});
    // Runs the probe in a home made beforehand.
    QJsonArray probeIn(const QString &home, const QString &locale, int toggles);
};

QJsonArray TestLanguage::probe(const QVariant &stored, const QString &locale, int toggles)
{
    // A stored "2" becomes "[General]\nLang=2\n". Without a value the text must be a null array
    // and not merely an empty one, because probeRecord() makes an empty file for the latter.
    return probeRecord(stored.isValid() ? "[General]\nLang=" + stored.toString().toUtf8() + "\n"
                                        : QByteArray(),
                       locale, toggles);
}

// Builds a home from the texts given, runs the probe in it and reads the records back. A failed
// set-up step returns an empty array, which the caller's size check turns into a test failure.
QJsonArray TestLanguage::probeRecord(const QByteArray &content, const QString &locale, int toggles,
                                     QByteArray *after, QMap<QString, QByteArray> *others,
                                     const QMap<QString, QString> &odd)
{
    // A copy, because the loop at the end writes into *others while it walks over the names. It
    // also turns a null pointer into an empty map.
    const QMap<QString, QByteArray> earlier = others ? *others : QMap<QString, QByteArray>();
    // Deleted with all its contents on return, so whatever a caller wants to see must be read back
    // before that.
    QTemporaryDir home;
    PrivateHome::makeFolders(home.path());
    const QString config = home.path() + QStringLiteral("/.config");
    // The layout QSettings uses for a native user record: a folder for the organisation, a file
    // for the application. recordLivesInNativeSettings() checks that the two agree.
    const QString recordPath = config
                               + QStringLiteral("/" VXRTUNE_SETTINGS_ORGANISATION
                                                "/" VXRTUNE_SETTINGS_APPLICATION ".conf");
    // Null means no record at all, while an empty text that is not null still makes an empty file.
    if (!content.isNull()) {
        QDir().mkpath(config + QStringLiteral("/" VXRTUNE_SETTINGS_ORGANISATION));
        if (!writeFile(recordPath, content))
            return {};
    }
    // The key is the folder's name as it stands, so malformed version names can be laid out as
    // well.
    for (auto it = earlier.constBegin(); it != earlier.constEnd(); ++it) {
        const QString folder = config + QLatin1Char('/') + it.key();
        if (!QDir().mkpath(folder)
            || !writeFile(folder + QStringLiteral("/" VXRTUNE_SETTINGS_APPLICATION ".conf"),
                          it.value()))
            return {};
    }
    // Placed after the records. mkfifo() fails if its path is already taken, so a FIFO cannot be
    // asked for where a record was just written.
    for (auto it = odd.constBegin(); it != odd.constEnd(); ++it) {
        const QString path = config + QLatin1Char('/') + it.key();
        // mkfifo() does not create missing parent folders.
        QDir().mkpath(QFileInfo(path).path());
        // Whatever is not "fifo" is made as a folder. mkfifo() returns 0 on success and mkpath()
        // true, hence the opposite tests.
        if (it.value() == QLatin1String("fifo")
                ? ::mkfifo(QFile::encodeName(path).constData(), 0600) != 0
                : !QDir().mkpath(path))
            return {};
    }
    const QJsonArray states = probeIn(home.path(), locale, toggles);
    // Opening a FIFO for reading would block this process, so only a regular file is read.
    // Otherwise *after keeps the value the caller gave it.
    if (after && QFileInfo(recordPath).isFile())
        *after = contentOf(recordPath);
    // Only the names passed in are read back, so a record the probe added under another name would
    // not show.
    for (auto it = earlier.constBegin(); it != earlier.constEnd(); ++it)
        (*others)[it.key()] = contentOf(config + QLatin1Char('/') + it.key()
                                        + QStringLiteral("/" VXRTUNE_SETTINGS_APPLICATION ".conf"));
    return states;
}

QJsonArray TestLanguage::probeIn(const QString &home, const QString &locale, int toggles)
{
    // The child gets the private home's environment with the locale of the case on top.
    QProcessEnvironment env = PrivateHome::environment(home);
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    // LANGUAGE can outrank LC_ALL for the choice of message texts, so a value inherited from the
    // tester's session could change the result.
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_MESSAGES"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(kProbeFlag), QString::number(toggles)});
    // Also false when the child could not be started. After kill() the second wait collects the
    // child, so it is gone before its home is removed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // Without trimmed() the closing newline would make the last piece empty.
    const QByteArray out = process.readAllStandardOutput().trimmed();
    // Output before the array, such as toolkit warnings, is skipped. Empty output still splits
    // into one piece, so last() is valid, and text that is not JSON gives an empty array.
    return QJsonDocument::fromJson(out.split('\n').last()).array();
}

// Crosses seven records with four locales, 28 rows, and works out the expected code by the rule
// that a usable number wins and the locale decides otherwise.
void TestLanguage::startupDecision_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("expectedLang");
    QTest::addColumn<bool>("english");

    const struct
    {
        const char *name;
        QVariant stored;
    } records[] = {
        {"none", QVariant()},
        {"1", QStringLiteral("1")},
        {"2", QStringLiteral("2")},
        {"3", QStringLiteral("3")},
        {"-1", QStringLiteral("-1")},
        {"abc", QStringLiteral("abc")},
        // Beyond 32 bits: damage, not 2 by truncation.
        {"4294967298", QStringLiteral("4294967298")},
    };
    const char *locales[] = {"zh_CN.UTF-8", "zh_TW.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"};
    for (const auto &record : records) {
        for (const char *locale : locales) {
            // Looks at the language part alone, so zh_TW counts as Chinese just like zh_CN.
            const bool chineseLocale = QByteArray(locale).startsWith("zh");
            int lang;
            // The last value is 2^32 + 2, which does not fit an int. toInt() would return 0 for
            // it, as for "abc", so both are named here.
            if (!record.stored.isValid() || record.stored.toString() == QLatin1String("abc")
                || record.stored.toString() == QLatin1String("4294967298"))
                lang = chineseLocale ? 2 : 1; // unusable record: the locale decides
            else
                lang = record.stored.toInt();
            // Only code 1 shows English. The codes 3 and -1 are kept as they are but show the
            // Chinese source texts.
            QTest::addRow("stored %s, %s", record.name, locale)
                << record.stored << QString::fromLatin1(locale) << lang << (lang == 1);
        }
    }
}

// One row, for example: no record under de_DE gives code 1, English texts and an entry that offers
// Chinese, since the entry names the language a click leads to.
void TestLanguage::startupDecision()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, locale);
    QFETCH(int, expectedLang);
    QFETCH(bool, english);

    const QJsonArray states = probe(stored, locale, 0);
    QCOMPARE(states.size(), 1);
    const QJsonObject state = states.at(0).toObject();
    QCOMPARE(state.value(QStringLiteral("gLang")).toInt(), expectedLang);
    QCOMPARE(state.value(QStringLiteral("action")).toString(),
             english ? QStringLiteral("中文") : QStringLiteral("English"));
    QCOMPARE(state.value(QStringLiteral("about")).toString(),
             english ? QStringLiteral("About") : QStringLiteral("关于"));
    QCOMPARE(state.value(QStringLiteral("waiting")).toString(),
             english ? QStringLiteral("Please wait...") : QStringLiteral("请稍后..."));
    // No catalogue entry: the heading reads the same in both languages.
    QCOMPARE(state.value(QStringLiteral("heading")).toString(), QStringLiteral("请选择机型"));
    // Chinese is the language of the source texts, so start-up is expected to leave this at 0
    // whether the code is 2, 3 or -1.
    QCOMPARE(state.value(QStringLiteral("current")).toInt(), english ? 1 : 0);
    // The toolkit's own texts must follow the choice and not the locale: with "1" stored on a
    // Chinese system the button still reads OK.
    QCOMPARE(state.value(QStringLiteral("okButton")).toString(),
             english ? QStringLiteral("OK") : QStringLiteral("确定"));
    // Without an earlier version's record, start-up never writes the record.
    if (stored.isValid())
        QCOMPARE(state.value(QStringLiteral("stored")).toString(), stored.toString());
    else
        QVERIFY(!state.value(QStringLiteral("recordFile")).toBool());
}

// In these rows the language that must win is set against a rival in a record or the locale, so a
// wrong source shows up as a wrong code.
void TestLanguage::choiceFromEarlierVersion_data()
{
    QTest::addColumn<QByteArray>("own");  // this version's record; null: none
    QTest::addColumn<Records>("earlier"); // other versions' records
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("expectedLang");
    QTest::addColumn<QByteArray>("expectedStored"); // Lang in this version's record afterwards

    const auto lang = [](const QByteArray &code) -> QByteArray {
        return "[General]\nLang=" + code + "\n";
    };
    // The doubled backslashes put the escapes into the file as text, for the settings reader to
    // decode.
    const QByteArray hugeList = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";
    const QString zh = QStringLiteral("zh_CN.UTF-8");
    const QString en = QStringLiteral("en_US.UTF-8");

    // The locale alone would give 2, so 1 can only come from the earlier record. The choice is
    // also expected in this version's own record afterwards.
    QTest::newRow("English from the version before on a Chinese system")
        << QByteArray() << records({{otherVersion(-1), lang("1")}}) << zh << 1 << QByteArray("1");
    QTest::newRow("Chinese from the version before on an English system")
        << QByteArray() << records({{otherVersion(-1), lang("2")}}) << en << 2 << QByteArray("2");
    // Compared as numbers: as text, 1.9 would come after 1.13 (with a
    // two-digit last number, as the versions five and one before).
    QTest::newRow("the newest earlier version wins, compared as numbers")
        << QByteArray() << records({{otherVersion(-5), lang("2")}, {otherVersion(-1), lang("1")}})
        << zh << 1 << QByteArray("1");
    // The names that must not count all hold 2 and only the version two before holds 1, so picking
    // a wrong one changes the result. The third name is this version's own with ".0" added.
    QTest::newRow("newer versions do not count")
        << QByteArray()
        << records({{otherVersion(1), lang("2")},
                    {nextMajorVersion(), lang("2")},
                    {VXRTUNE_SETTINGS_ORGANISATION ".0", lang("2")},
                    {otherVersion(-2), lang("1")}})
        << zh << 1 << QByteArray("1");
    // All of these hold 1, so accepting a single one would turn the expected 2 into 1. The empty
    // last column means that no language is stored.
    QTest::newRow("malformed names do not count")
        << QByteArray()
        << records({{"VXRTUNE V1.13beta", lang("1")},
                    {"VXRTUNE 1.13", lang("1")},
                    {"vxrtune V1.13", lang("1")},
                    {"VXRTUNE V", lang("1")},
                    {"VXRTUNE V1..13", lang("1")},
                    {"VXRTUNE V99999999999999999999", lang("1")},
                    {"OTHER V1.13", lang("1")}})
        << zh << 2 << QByteArray("");
    // Walks back through four kinds of record without a choice. Code 3 is among them: in this
    // version's own record it is kept, but it is not taken over from an earlier version.
    QTest::newRow("no choice in the newest earlier record: the next one's")
        << QByteArray()
        << records({{otherVersion(-1), lang("abc")},
                    {otherVersion(-2), "[General]\nmine=7\n"},
                    {otherVersion(-3), lang("3")},
                    {otherVersion(-4), lang(hugeList)},
                    {otherVersion(-5), lang("1")}})
        << zh << 1 << QByteArray("1");
    // Cut to 32 bits the first value would be 2. The expected 1 shows that the record was skipped
    // and the next one read.
    QTest::newRow("a code beyond 32 bits is damage, not Chinese")
        << QByteArray()
        << records({{otherVersion(-1), lang("4294967298")}, {otherVersion(-2), lang("1")}}) << zh
        << 1 << QByteArray("1");
    // A language taken from the locale is not stored, so the next start again goes by the locale.
    QTest::newRow("garbage only: the locale, nothing stored")
        << QByteArray() << records({{otherVersion(-1), lang("abc")}, {otherVersion(-2), lang("3")}})
        << zh << 2 << QByteArray("");
    // Both the locale and the earlier record would give 1, so 2 must come from this version's
    // record.
    QTest::newRow("this version's own choice wins")
        << lang("2") << records({{otherVersion(-1), lang("1")}}) << en << 2 << QByteArray("2");
    // The record exists but has no language line, so the earlier choice is added to it and the
    // foreign key must survive.
    QTest::newRow("this version's record without a choice takes it")
        << QByteArray("[General]\nmine=7\n") << records({{otherVersion(-1), lang("1")}}) << zh << 1
        << QByteArray("1");
    // A damaged choice counts as none, so the earlier version's choice replaces it.
    QTest::newRow("this version's record damaged: written anew with it")
        << lang(hugeList) << records({{otherVersion(-1), lang("1")}}) << zh << 1 << QByteArray("1");
}

void TestLanguage::choiceFromEarlierVersion()
{
    QFETCH(QByteArray, own);
    QFETCH(Records, earlier);
    QFETCH(QString, locale);
    QFETCH(int, expectedLang);
    QFETCH(QByteArray, expectedStored);

    QByteArray after;
    // Handed in as the starting texts and overwritten with what the files hold after the run, for
    // the comparison at the end.
    Records earlierAfter = earlier;
    const QJsonArray states = probeRecord(own, locale, 0, &after, &earlierAfter);
    QCOMPARE(states.size(), 1);
    const QJsonObject state = states.at(0).toObject();
    QCOMPARE(state.value(QStringLiteral("gLang")).toInt(), expectedLang);
    QCOMPARE(state.value(QStringLiteral("action")).toString(),
             expectedLang == 1 ? QStringLiteral("中文") : QStringLiteral("English"));
    // A snapshot without a stored language gives an empty string here, which matches the empty
    // expected value.
    QCOMPARE(state.value(QStringLiteral("stored")).toString().toUtf8(), expectedStored);
    // With no record before and nothing to take over, the file must not exist at all. Holding no
    // language would not be enough.
    if (own.isNull() && expectedStored.isEmpty())
        QVERIFY(!state.value(QStringLiteral("recordFile")).toBool());
    // What else the record held stays.
    if (own.contains("mine=7"))
        QVERIFY2(after.contains("mine=7"), after.constData());
    // The earlier records are read, never written.
    QCOMPARE(earlierAfter, earlier);
}

void TestLanguage::toggleFromChinese()
{
    const QJsonArray states = probe(QVariant(), QStringLiteral("zh_CN.UTF-8"), 3);
    // Chinese at start-up, then English, Chinese and English again.
    QCOMPARE(states.size(), 4);

    const QJsonObject english = states.at(1).toObject();
    // Exactly one signal per toggle: none would leave listeners with the old texts, two would make
    // them translate twice.
    QCOMPARE(english.value(QStringLiteral("signals")).toInt(), 1);
    QCOMPARE(english.value(QStringLiteral("gLang")).toInt(), 1);
    QCOMPARE(english.value(QStringLiteral("current")).toInt(), 1);
    QCOMPARE(english.value(QStringLiteral("action")).toString(), QStringLiteral("中文"));
    QCOMPARE(english.value(QStringLiteral("about")).toString(), QStringLiteral("About"));
    QCOMPARE(english.value(QStringLiteral("waiting")).toString(), QStringLiteral("Please wait..."));
    QCOMPARE(english.value(QStringLiteral("stored")).toString(), QStringLiteral("1"));
    QCOMPARE(english.value(QStringLiteral("okButton")).toString(), QStringLiteral("OK"));
    // The choice could be saved, so the switch says nothing. switchNotStoredIsToldOnce() covers
    // the other case.
    QCOMPARE(english.value(QStringLiteral("boxes")).toArray().size(), 0);
    // Accessible names and tooltips are set apart from the visible texts, so they need a check of
    // their own that a switch reaches them.
    QCOMPARE(english.value(QStringLiteral("buttonNames")).toArray(),
             QJsonArray({QStringLiteral("About"),
                         QStringLiteral("About: shows the version. Right-click the window for the "
                                        "language menu."),
                         QStringLiteral("Minimise"), QStringLiteral("Minimise"),
                         QStringLiteral("Close"), QStringLiteral("Close")}));

    const QJsonObject chinese = states.at(2).toObject();
    QCOMPARE(chinese.value(QStringLiteral("signals")).toInt(), 1);
    QCOMPARE(chinese.value(QStringLiteral("action")).toString(), QStringLiteral("English"));
    QCOMPARE(chinese.value(QStringLiteral("waiting")).toString(), QStringLiteral("请稍后..."));
    QCOMPARE(chinese.value(QStringLiteral("stored")).toString(), QStringLiteral("2"));
    QCOMPARE(chinese.value(QStringLiteral("okButton")).toString(), QStringLiteral("确定"));
    QCOMPARE(chinese.value(QStringLiteral("buttonNames")).toArray(),
             QJsonArray({QStringLiteral("关于"),
                         QStringLiteral("关于：显示版本。右键单击窗口可打开语言菜单。"),
                         QStringLiteral("最小化"), QStringLiteral("最小化"), QStringLiteral("关闭"),
                         QStringLiteral("关闭")}));

    // The same translator comes back in.
    const QJsonObject again = states.at(3).toObject();
    QCOMPARE(again.value(QStringLiteral("signals")).toInt(), 1);
    QCOMPARE(again.value(QStringLiteral("action")).toString(), QStringLiteral("中文"));
    QCOMPARE(again.value(QStringLiteral("stored")).toString(), QStringLiteral("1"));
    QCOMPARE(again.value(QStringLiteral("okButton")).toString(), QStringLiteral("OK"));
}

void TestLanguage::toggleFromOutOfRangeCode_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("3") << QStringLiteral("3");
    QTest::newRow("-1") << QStringLiteral("-1");
}

// From a code that is neither 1 nor 2 the toggle goes to 1 and from there to 2: 3, 1, 2 or -1, 1,
// 2. The English locale plays no part, as the stored number is kept at start-up.
void TestLanguage::toggleFromOutOfRangeCode()
{
    QFETCH(QString, stored);

    const QJsonArray states = probe(stored, QStringLiteral("en_US.UTF-8"), 2);
    QCOMPARE(states.size(), 3);
    // The source texts, so the entry offers English.
    QCOMPARE(states.at(0).toObject().value(QStringLiteral("action")).toString(),
             QStringLiteral("English"));
    // The odd code is held as it was stored and not corrected at start-up.
    QCOMPARE(states.at(0).toObject().value(QStringLiteral("gLang")).toInt(), stored.toInt());

    // One toggle leads to English, and English is stored.
    const QJsonObject first = states.at(1).toObject();
    QCOMPARE(first.value(QStringLiteral("gLang")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("current")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("signals")).toInt(), 1);
    QCOMPARE(first.value(QStringLiteral("action")).toString(), QStringLiteral("中文"));
    QCOMPARE(first.value(QStringLiteral("waiting")).toString(), QStringLiteral("Please wait..."));
    QCOMPARE(first.value(QStringLiteral("stored")).toString(), QStringLiteral("1"));

    const QJsonObject second = states.at(2).toObject();
    QCOMPARE(second.value(QStringLiteral("gLang")).toInt(), 2);
    QCOMPARE(second.value(QStringLiteral("action")).toString(), QStringLiteral("English"));
    QCOMPARE(second.value(QStringLiteral("stored")).toString(), QStringLiteral("2"));
}

void TestLanguage::recordThatIsNoFile_data()
{
    QTest::addColumn<QString>("where"); // below the configuration folder
    QTest::addColumn<QString>("kind");  // fifo or folder
    QTest::addColumn<int>("expectedLang");

    // On a Chinese system, with the record of the version two before holding
    // English: a record skipped as damaged leaves the choice to the next one.
    const QString own =
        QStringLiteral(VXRTUNE_SETTINGS_ORGANISATION "/" VXRTUNE_SETTINGS_APPLICATION ".conf");
    // The version just before this one, so newer than the record with English. Start-up comes to
    // the obstacle first and must get past it.
    const QString before =
        QString::fromLatin1(otherVersion(-1) + "/" VXRTUNE_SETTINGS_APPLICATION ".conf");
    QTest::newRow("FIFO at this version's record") << own << "fifo" << 1;
    QTest::newRow("folder at this version's record") << own << "folder" << 1;
    // QSettings also reads the organisation's file as a fallback for the application's record, so
    // a FIFO there could block as well.
    QTest::newRow("FIFO at the organisation's own file")
        << QStringLiteral(VXRTUNE_SETTINGS_ORGANISATION ".conf") << "fifo" << 1;
    // QSettings takes a lock file beside the record when it writes, so this row concerns the
    // toggle more than start-up.
    QTest::newRow("FIFO at the record's lock file") << own + QStringLiteral(".lock") << "fifo" << 1;
    QTest::newRow("FIFO at an earlier version's record") << before << "fifo" << 1;
    QTest::newRow("folder at an earlier version's record") << before << "folder" << 1;
}

void TestLanguage::recordThatIsNoFile()
{
    QFETCH(QString, where);
    QFETCH(QString, kind);
    QFETCH(int, expectedLang);

    // The only readable choice in the home. On a Chinese system a start in English proves that
    // this record was reached.
    Records earlier = records({{otherVersion(-2), "[General]\nLang=1\n"}});
    // Start-up and a toggle, each of which would block on a FIFO it opened.
    QElapsedTimer timer;
    timer.start();
    // The null first argument leaves this version's record path free for the FIFO or folder of the
    // row.
    const QJsonArray states = probeRecord(QByteArray(), QStringLiteral("zh_CN.UTF-8"), 1, nullptr,
                                          &earlier, {{where, kind}});
    // A probe that hangs is ended by probeIn() after 30 seconds and fails here. The limit below
    // catches one that got through, but only after a long wait.
    QCOMPARE(states.size(), 2);
    QVERIFY2(timer.elapsed() < 20000, "the probe waited");
    QCOMPARE(states.at(0).toObject().value(QStringLiteral("gLang")).toInt(), expectedLang);
    // The switch takes effect for the run even in rows where the obstacle stands in the way of
    // storing it.
    QCOMPARE(states.at(1).toObject().value(QStringLiteral("gLang")).toInt(), 2);
}

void TestLanguage::toggleRewritesDamagedRecord_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("startLang");
    QTest::addColumn<QByteArray>("damage"); // the damaged value's text, gone afterwards
    QTest::addColumn<QVariantMap>("kept");  // readable values that stay

    // A serialised string list claiming 2^31 entries, and a list claiming 2^28.
    const QByteArray hugeList = "@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)";
    const QByteArray bigList = "@Variant(\\0\\0\\0\\t\\x10\\0\\0\\0)";
    // The damaged choice counts as none, so the Chinese locale gives the start code 2. The
    // readable values beside it, one of them in another group, must survive the rewrite.
    QTest::newRow("the language value damaged")
        << "[General]\nLang=" + hugeList + "\nmine=7\n[Window]\nkept=yes\n"
        << QStringLiteral("zh_CN.UTF-8") << 2 << hugeList
        << QVariantMap{{QStringLiteral("mine"), QStringLiteral("7")},
                       {QStringLiteral("Window/kept"), QStringLiteral("yes")}};
    // The locale would give 1, so a start code of 2 shows that the damaged value elsewhere did not
    // spoil the readable choice.
    QTest::newRow("another value damaged")
        << "[General]\nLang=2\n[Other]\nx=" + bigList + "\ny=also\n"
        << QStringLiteral("en_US.UTF-8") << 2 << bigList
        << QVariantMap{{QStringLiteral("Other/y"), QStringLiteral("also")}};
    // Far larger than one key: not read (its English choice does not count),
    // and written anew with the new choice alone.
    const QByteArray padding = "pad=" + QByteArray(SettingsRecord::kMaxBytes, 'x');
    QTest::newRow("oversized") << "[General]\nLang=1\n" + padding + "\n"
                               << QStringLiteral("zh_CN.UTF-8") << 2 << padding << QVariantMap{};
}

void TestLanguage::toggleRewritesDamagedRecord()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, locale);
    QFETCH(int, startLang);
    QFETCH(QByteArray, damage);
    QFETCH(QVariantMap, kept);

    QByteArray after;
    // One toggle, which writes the record. All rows start at 2, so it leads to 1.
    const QJsonArray states = probeRecord(record, locale, 1, &after);
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(0).toObject().value(QStringLiteral("gLang")).toInt(), startLang);
    const QJsonObject toggled = states.at(1).toObject();
    QCOMPARE(toggled.value(QStringLiteral("gLang")).toInt(), 1);
    QCOMPARE(toggled.value(QStringLiteral("action")).toString(), QStringLiteral("中文"));

    // The choice is remembered: the damaged value made way for it.
    QVERIFY2(!after.contains(damage), after.constData());
    // The probe's home is already deleted, so the text goes into a file of its own, where
    // QSettings can parse it as a reader would.
    QTemporaryDir copy;
    const QString copyPath = copy.filePath(QStringLiteral(VXRTUNE_SETTINGS_APPLICATION ".conf"));
    QFile out(copyPath);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(after);
    // Closing writes out the buffered bytes before QSettings opens the file.
    out.close();
    QSettings stored(copyPath, QSettings::IniFormat);
    // Keys of the [General] group are read without a group prefix. Had the record not been read
    // back, this would be 0.
    QCOMPARE(stored.value(QStringLiteral("Lang")).toInt(), 1);
    // An INI file gives its values back as strings, so the expected ones are strings too, "7" and
    // not 7.
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
        QCOMPARE(stored.value(it.key()), it.value());
}

void TestLanguage::menuKeepsOneFont()
{
    // Started in Chinese, to English and back; started in English, to Chinese.
    const QJsonArray fromChinese = probe(QVariant(), QStringLiteral("zh_CN.UTF-8"), 2);
    const QJsonArray fromEnglish = probe(QVariant(), QStringLiteral("en_US.UTF-8"), 1);
    QCOMPARE(fromChinese.size(), 3);
    QCOMPARE(fromEnglish.size(), 2);
    // A missing hash gives an empty string, and two empty ones would compare equal, hence the
    // check below that the first is not empty.
    const auto entry = [](const QJsonArray &states, int i) {
        return states.at(i).toObject().value(QStringLiteral("entryPixels")).toString();
    };
    // Pixels can only match if the label is the same, so both states are first shown to read
    // "English".
    QCOMPARE(fromChinese.at(0).toObject().value(QStringLiteral("action")).toString(),
             QStringLiteral("English"));
    QCOMPARE(fromEnglish.at(1).toObject().value(QStringLiteral("action")).toString(),
             QStringLiteral("English"));
    // "English" is drawn alike however the run began and however often the
    // language changed.
    QVERIFY(!entry(fromChinese, 0).isEmpty());
    QCOMPARE(entry(fromChinese, 2), entry(fromChinese, 0));
    QCOMPARE(entry(fromEnglish, 1), entry(fromChinese, 0));
}

// The obstacles stop the record from being written but not from being looked for. Each row names
// the path the message must end with.
void TestLanguage::switchNotStoredIsToldOnce_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");    // the box's first line, in the new language
    QTest::addColumn<QString>("why");     // the start of the reason below it
    QTest::addColumn<QString>("blocker"); // what the path names, below the config folder

    const QString notSavedEn = QStringLiteral("The language choice could not be saved");
    const QString notSavedZh = QStringLiteral("无法保存语言选择");
    const QString recordName =
        QStringLiteral(VXRTUNE_SETTINGS_ORGANISATION "/" VXRTUNE_SETTINGS_APPLICATION ".conf");
    QTest::newRow("a folder at the record, Chinese to English")
        << "folder at record"
        << "zh_CN.UTF-8" << notSavedEn << "Something else stands at the settings file's place"
        << recordName;
    // Here the path to report is the organisation's folder name, where the file stands, and not
    // the record below it.
    QTest::newRow("a file at the record's folder, English to Chinese")
        << "file at folder"
        << "en_US.UTF-8" << notSavedZh << QStringLiteral("设置文件的位置被其他项目占用")
        << QStringLiteral(VXRTUNE_SETTINGS_ORGANISATION);
    QTest::newRow("a read-only record")
        << "read-only record"
        << "zh_CN.UTF-8" << notSavedEn << "The settings file cannot be written" << recordName;
}

void TestLanguage::switchNotStoredIsToldOnce()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, why);
    QFETCH(QString, blocker);

    QTemporaryDir home;
    PrivateHome::makeFolders(home.path());
    const QString config = home.path() + QStringLiteral("/.config");
    const QString folder = config + QStringLiteral("/" VXRTUNE_SETTINGS_ORGANISATION);
    const QString record = folder + QStringLiteral("/" VXRTUNE_SETTINGS_APPLICATION ".conf");
    if (obstacle == QLatin1String("folder at record")) {
        QVERIFY(QDir().mkpath(record));
    } else if (obstacle == QLatin1String("file at folder")) {
        // A plain file where the folder should be, so no record can be created below it.
        QVERIFY(writeFile(folder, "not a folder\n"));
    } else {
        // The superuser can write a file whatever its permission bits say, so this row only means
        // something for an ordinary user.
        REQUIRE_UNPRIVILEGED();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(record, "[General]\nmine=7\n"));
        // Done after the text is written, as the file could not be opened for writing any more. It
        // stays readable, and without a language in it the locale decides the start.
        QVERIFY(QFile::setPermissions(record, QFile::ReadOwner));
    }

    // probeIn() is called directly because this home is made by hand: probeRecord() has no way to
    // set permissions or to put a file in a folder's place.
    const QJsonArray states = probeIn(home.path(), locale, 3);
    QCOMPARE(states.size(), 4);
    const bool startsChinese = locale.startsWith(QLatin1String("zh"));
    // The switch itself holds for the run.
    const QJsonObject first = states.at(1).toObject();
    // Starting from Chinese the toggle gives 1 and from English 2, although neither could be
    // stored.
    QCOMPARE(first.value(QStringLiteral("gLang")).toInt(), startsChinese ? 1 : 2);
    QCOMPARE(first.value(QStringLiteral("action")).toString(),
             startsChinese ? QStringLiteral("中文") : QStringLiteral("English"));

    // One box, in the language just chosen, with the reason and the place.
    const QJsonArray boxes = first.value(QStringLiteral("boxes")).toArray();
    QCOMPARE(boxes.size(), 1);
    const QJsonArray box = boxes.at(0).toArray();
    QVERIFY2(box.at(0).toString().startsWith(text), qPrintable(box.at(0).toString()));
    const QString details = box.at(1).toString();
    QVERIFY2(details.startsWith(why), qPrintable(details));
    // The message must end with the full path, so that its reader can find what is in the way.
    QVERIFY2(details.endsWith(config + QLatin1Char('/') + blocker), qPrintable(details));

    // Later switches fail the same way and say nothing more.
    for (int i = 2; i < states.size(); ++i) {
        // The signal shows that the switch itself still happened, so the missing box is silence
        // and not a toggle that did nothing.
        QCOMPARE(states.at(i).toObject().value(QStringLiteral("signals")).toInt(), 1);
        QCOMPARE(states.at(i).toObject().value(QStringLiteral("boxes")).toArray().size(), 0);
    }
}

void TestLanguage::recordLivesInNativeSettings()
{
    // Built from the launcher's own constants, so the test notices if these and the macros used
    // for the paths above drift apart.
    QSettings settings(g_AppTitle, g_SettingApp);
    QCOMPARE(settings.format(), QSettings::NativeFormat);
    QCOMPARE(settings.scope(), QSettings::UserScope);
    QCOMPARE(settings.organizationName(), QStringLiteral(VXRTUNE_SETTINGS_ORGANISATION));
    QCOMPARE(settings.applicationName(), QStringLiteral(VXRTUNE_SETTINGS_APPLICATION));
    // Relies on XDG_CONFIG_HOME being set for the test process. Unset, the expected path would
    // begin at the root and the comparison fail.
    QCOMPARE(settings.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME")
                                      + QStringLiteral("/" VXRTUNE_SETTINGS_ORGANISATION
                                                       "/" VXRTUNE_SETTINGS_APPLICATION ".conf"));
}

// Works on the singleton of this process, so the order of the calls matters: each count builds on
// the one before.
void TestLanguage::setLanguageOnlyEmitsOnChange()
{
    SetLanguage *language = SetLanguage::instance();
    QCOMPARE(SetLanguage::instance(), language);
    QSignalSpy changed(language, &SetLanguage::LanguageChaned);
    // The Chinese text is the lookup key. With no English translator installed the lookup gives
    // the key itself back.
    const auto translated = [] { return QCoreApplication::translate("MainWindow", "关于"); };

    // Counts as a change only if the current language is not yet 1, so no earlier case may leave
    // this process in English.
    language->setLanguage(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(translated(), QStringLiteral("About"));
    // Setting the current language again must send nothing, so the count stays at 1.
    language->setLanguage(1);
    QCOMPARE(changed.count(), 1);

    language->setLanguage(2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(translated(), QStringLiteral("关于"));
    language->setLanguage(2);
    QCOMPARE(changed.count(), 2);

    // An unknown code shows the source texts and still counts as a change.
    language->setLanguage(7);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(language->currentLanguage(), 7);
    QCOMPARE(translated(), QStringLiteral("关于"));
    // English must come back after an unknown code too, so that code may not leave the translator
    // unusable.
    language->setLanguage(1);
    QCOMPARE(translated(), QStringLiteral("About"));
    // Leaves the process on the Chinese source texts for whatever runs after this case.
    language->setLanguage(2);
}

// Only a first argument equal to the flag selects the probe. Other arguments go on to the test
// runner, so its usual options keep working.
int main(int argc, char *argv[])
{
    // The probe runs in the private home its parent made for it.
    if (argc > 1 && qstrcmp(argv[1], kProbeFlag) == 0)
        return runProbe(argc, argv);
    return runTestSuite<TestLanguage>(argc, argv);
}

#include "tst_language.moc"
