/*
 * Follows a policy from its raw store to its effect. Hand-made stores go straight to
 * PolicyReader::read, real files pass through PolicySource::read first, and the result is checked
 * field by field or as the short text built by outcome and notes. The folder, event log and
 * language tests skip that path: they fill a Policies by hand, put it in force through InForce and
 * look at what changes. The policies in force, the environment variables, the default locale and
 * the SetLanguage singleton belong to the whole process, so a test that changes one puts it back
 * for the next.
 */
#include "core/install/toolinstaller.h"
#include "core/language/languagecodes.h"
#include "core/language/setlanguage.h"
#include "core/language/settingsrecord.h"
#include "core/launch/toolplacement.h"
#include "core/policy/policyreader.h"
#include "core/report/diagnosticreport.h"
#include "core/report/eventlog.h"
#include "core/report/policysection.h"
#include "gui/mainwindow.h"
#include "testenv.h"
#include "testfiles.h"
#include "vxrtune_facts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Problem = Policies::Value::Problem;
using Refusal = PolicySource::Store::Refusal;
using Store = PolicySource::Store;

// Leaves textOnly and dollarVariables at their defaults. The typed rows and the row that keeps "$"
// depend on that, since file() has to switch both on.
Store registry(const QString &origin, const QVariantMap &values)
{
    Store store;
    store.origin = origin;
    store.values = values;
    return store;
}

// Differs from registry() in two flags: numbers arrive as text, so "2" is a valid Language, and
// $NAME forms are expanded in folders. The fixed origin is the path that the "file:" rows expect
// in their notes.
Store file(const QVariantMap &values)
{
    Store store = registry(QStringLiteral("/etc/xdg/VXRTUNE/policies.conf"), values);
    store.textOnly = true;
    store.dollarVariables = true;
    return store;
}

// The switch has no default, so a compiler that checks enum switches can point out a Problem added
// without a name here. Such a value would show as "?" in the notes.
const char *problemName(Problem problem)
{
    switch (problem) {
    case Problem::None: return "None";
    case Problem::Overridden: return "Overridden";
    case Problem::WrongType: return "WrongType";
    case Problem::OutOfRange: return "OutOfRange";
    case Problem::NotAbsolute: return "NotAbsolute";
    case Problem::UnsetVariable: return "UnsetVariable";
    case Problem::Unknown: return "Unknown";
    }
    return "?";
}

// These names are also the texts in the "refused" column of fileSource_data, so the two have to
// change together.
const char *refusalName(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None: return "None";
    case Refusal::NotRegular: return "NotRegular";
    case Refusal::Foreign: return "Foreign";
    case Refusal::OpenToOthers: return "OpenToOthers";
    case Refusal::TooLarge: return "TooLarge";
    case Refusal::Unreadable: return "Unreadable";
    }
    return "?";
}

// "name@origin=problem" for every value the reader noted, in its order.
QStringList notes(const Policies &policies)
{
    // The order is part of what is tested. The rows expect the stores in the order given and,
    // within one, the sorted keys of its QVariantMap, so EventLog comes before Language.
    QStringList out;
    for (const Policies::Value &value : policies.values)
        out << QStringLiteral("%1@%2=%3")
                   .arg(value.name, value.origin, QString::fromLatin1(problemName(value.problem)));
    return out;
}

// What the four values came to: "folder|installed|language|eventLogOff".
QString outcome(const Policies &policies)
{
    // The two flags are printed as 0 or 1. A folder of "/srv/vxr/", installed tools on, English
    // and the log switched off give "/srv/vxr/|1|1|1"; default policies give "|0|0|0".
    return QStringLiteral("%1|%2|%3|%4")
        .arg(policies.extractionFolder)
        .arg(int(policies.useInstalledTools))
        .arg(policies.language)
        .arg(int(policies.eventLogOff));
}

// Sets the modes explicitly, so the umask can't decide whether the file is accepted. Both folders
// get 0755, which leaves a refusal to come only from what a test changes afterwards. The chain
// stops at the first step that fails and returns false.
bool writePolicyFile(const QString &folder, const QByteArray &text, mode_t mode = 0644)
{
    const QString path = folder + QStringLiteral("/VXRTUNE/policies.conf");
    return QDir().mkpath(folder + QStringLiteral("/VXRTUNE"))
           && chmodPath(folder + QStringLiteral("/VXRTUNE"), 0755) && chmodPath(folder, 0755)
           && writeFile(path, text) && chmodPath(path, mode);
}

// Sets the policies for one test and takes them away after it.
struct InForce
{
    explicit InForce(const Policies &policies) { Policies::setInForce(policies); }
    // QVERIFY and QCOMPARE leave the test function when they fail, and a destructor runs on that
    // path too. It sets default policies, not the ones in force before, so two of these can't be
    // nested.
    ~InForce() { Policies::setInForce(Policies()); }
};

} // namespace

// Lets a list of stores travel in a test data column, which Qt Test keeps by metatype. The macro
// specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<PolicySource::Store>)

// The administrator's policies: the table's rules on what the stores hold,
// the policy file and whom it may belong to, and what each value changes.
class TestPolicy : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a _data slot first and then runs the slot of the same name once for each row
    // it added.
    void reader_data();
    void reader();
    void expansion_data();
    void expansion();
    void fileSource_data();
    void fileSource();
    void configFolders();
    void extractionFolder();
    void refusedExtractionFolderFallsBack();
    void eventLogOff();
    void languageRulesOverTheRecord();
    void reportNamesEveryValue();
};

void TestPolicy::reader_data()
{
    // QFETCH finds a column by its name, so these names have to match the variables fetched in
    // reader().
    QTest::addColumn<QList<Store>>("stores");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("notes");

    const QString hklm = QStringLiteral("HKLM");
    const QString hkcu = QStringLiteral("HKCU");
    const QString conf = QStringLiteral("/etc/xdg/VXRTUNE/policies.conf");
    const auto one = [](const QString &name, const QVariant &value) {
        return QVariantMap{{name, value}};
    };

    QTest::newRow("nothing set") << QList<Store>{} << "|0|0|0" << QStringList{};
    // EventLog is stored the other way round from the flag it sets: 0 in the store gives
    // eventLogOff 1. The folder also gains a closing slash.
    QTest::newRow("every value, HKLM")
        << QList<Store>{registry(hklm, {{"ExtractionFolder", "/srv/vxr"},
                                        {"UseInstalledTools", 1},
                                        {"Language", 1},
                                        {"EventLog", 0}})}
        << "/srv/vxr/|1|1|1"
        << QStringList{"EventLog@HKLM=None", "ExtractionFolder@HKLM=None", "Language@HKLM=None",
                       "UseInstalledTools@HKLM=None"};
    // Together with the row above this covers both accepted values of the three numbers: 0 and 1
    // for UseInstalledTools and EventLog, 1 and 2 for Language.
    QTest::newRow("the other ends of the ranges")
        << QList<Store>{registry(hkcu,
                                 {{"UseInstalledTools", 0}, {"Language", 2}, {"EventLog", 1}})}
        << "|0|2|0"
        << QStringList{"EventLog@HKCU=None", "Language@HKCU=None", "UseInstalledTools@HKCU=None"};
    // Each number lies one step outside its range: 2 above 0 to 1, 0 below 1 to 2, -1 below 0 to
    // 1. The value is dropped, not moved to the nearest end, so the defaults stand.
    QTest::newRow("out of range") << QList<Store>{registry(
        hklm, {{"UseInstalledTools", 2}, {"Language", 0}, {"EventLog", -1}})}
                                  << "|0|0|0"
                                  << QStringList{"EventLog@HKLM=OutOfRange",
                                                 "Language@HKLM=OutOfRange",
                                                 "UseInstalledTools@HKLM=OutOfRange"};
    // The step above the upper end. The 0 in the outcome means that no policy sets the language,
    // which is why 0 itself is refused as a value.
    QTest::newRow("Language 3") << QList<Store>{registry(hklm, one("Language", 3))} << "|0|0|0"
                                << QStringList{"Language@HKLM=OutOfRange"};
    // The templates write DWORDs; a REG_SZ "1" is somebody's mistake.
    QTest::newRow("REG_SZ where a DWORD belongs")
        << QList<Store>{registry(hklm, {{"Language", "1"}, {"EventLog", "0"}})} << "|0|0|0"
        << QStringList{"EventLog@HKLM=WrongType", "Language@HKLM=WrongType"};
    // The stored type decides, not whether the value could be converted: a 64-bit 1 would be in
    // range for Language and is still refused.
    QTest::newRow("REG_QWORD, REG_MULTI_SZ, a DWORD for a folder")
        << QList<Store>{registry(hklm, {{"Language", qlonglong(1)},
                                        {"UseInstalledTools", QStringList{"1"}},
                                        {"ExtractionFolder", 5}})}
        << "|0|0|0"
        << QStringList{"ExtractionFolder@HKLM=WrongType", "Language@HKLM=WrongType",
                       "UseInstalledTools@HKLM=WrongType"};
    // HKLM is read first, so its Language 1 stands and HKCU's 2 is noted as Overridden. HKLM says
    // nothing on EventLog, so HKCU's 0 still counts and switches the log off.
    QTest::newRow("HKLM over HKCU, value by value")
        << QList<Store>{registry(hklm, one("Language", 1)),
                        registry(hkcu, {{"Language", 2}, {"EventLog", 0}})}
        << "|0|1|1"
        << QStringList{"Language@HKLM=None", "EventLog@HKCU=None", "Language@HKCU=Overridden"};
    // A refused value doesn't claim its name: 7 is dropped, and the 2 from the next store takes
    // effect instead of being marked Overridden.
    QTest::newRow("a wrong HKLM value leaves HKCU's")
        << QList<Store>{registry(hklm, one("Language", 7)), registry(hkcu, one("Language", 2))}
        << "|0|2|0" << QStringList{"Language@HKLM=OutOfRange", "Language@HKCU=None"};
    // A known name is noted in the table's spelling, so "language" becomes "Language". An unknown
    // one keeps its own, and "EventLogs" comes first because a capital E sorts before a small l.
    QTest::newRow("names regardless of case, unknown names")
        << QList<Store>{registry(hklm, {{"language", 1}, {"EventLogs", 0}})} << "|0|1|0"
        << QStringList{"EventLogs@HKLM=Unknown", "Language@HKLM=None"};
    QTest::newRow("relative folder")
        << QList<Store>{registry(hklm, one("ExtractionFolder", "VXR"))} << "|0|0|0"
        << QStringList{"ExtractionFolder@HKLM=NotAbsolute"};
    QTest::newRow("empty folder") << QList<Store>{registry(hklm, one("ExtractionFolder", ""))}
                                  << "|0|0|0" << QStringList{"ExtractionFolder@HKLM=NotAbsolute"};
    // Variables are expanded before the path is judged, so the note says UnsetVariable, although
    // the text as written isn't absolute either.
    QTest::newRow("folder with an unset variable")
        << QList<Store>{registry(hklm, one("ExtractionFolder", "%NOT_SET_HERE%/VXR"))} << "|0|0|0"
        << QStringList{"ExtractionFolder@HKLM=UnsetVariable"};
    // The registry's text has no $ variables: "$HOME" is a folder's name there.
    QTest::newRow("registry text keeps $")
        << QList<Store>{registry(hklm, one("ExtractionFolder", "$VXR_BASE/tools"))} << "|0|0|0"
        << QStringList{"ExtractionFolder@HKLM=NotAbsolute"};
    // "%VXR_BASE%/./a//b/" expands to "/base/./a//b/" and is then cleaned to "/base/a/b/", with a
    // single slash at the end.
    QTest::newRow("folder cleaned")
        << QList<Store>{registry(hklm, one("ExtractionFolder", "%VXR_BASE%/./a//b/"))}
        << "/base/a/b/|0|0|0" << QStringList{"ExtractionFolder@HKLM=None"};
    // In a file "2" and "0" pass as numbers, while "yes" is a WrongType that leaves
    // UseInstalledTools at 0. The other three values of the same file still count.
    QTest::newRow("file: numbers as text")
        << QList<Store>{file({{"ExtractionFolder", "${VXR_BASE}/copies"},
                              {"Language", "2"},
                              {"EventLog", "0"},
                              {"UseInstalledTools", "yes"}})}
        << "/base/copies/|0|2|1"
        << QStringList{"EventLog@" + conf + "=None", "ExtractionFolder@" + conf + "=None",
                       "Language@" + conf + "=None", "UseInstalledTools@" + conf + "=WrongType"};
    // Hexadecimal isn't accepted: "0x1" is a WrongType, not Language 1.
    QTest::newRow("file: not a decimal number")
        << QList<Store>{file({{"Language", "0x1"}, {"EventLog", ""}})} << "|0|0|0"
        << QStringList{"EventLog@" + conf + "=WrongType", "Language@" + conf + "=WrongType"};
    // A refused store carries no values, so the row expects no notes. What is left of it is the
    // entry that reader() looks for in refusedFiles.
    Store refused = file({});
    refused.refusal = Refusal::OpenToOthers;
    refused.refusedPath = QStringLiteral("/etc/xdg");
    QTest::newRow("refused file") << QList<Store>{refused} << "|0|0|0" << QStringList{};
}

void TestPolicy::reader()
{
    QFETCH(QList<Store>, stores);
    QFETCH(QString, outcome);
    QFETCH(QStringList, notes);
    // Passing an environment of its own keeps the test apart from the process's variables:
    // VXR_BASE is the one name that can be expanded here.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("VXR_BASE"), QStringLiteral("/base"));
    const Policies policies = PolicyReader::read(stores, environment);
    // The fetched variables hide the helper functions of the same name, hence the leading colons.
    QCOMPARE(::outcome(policies), outcome);
    QCOMPARE(::notes(policies), notes);
    // The folder in force is kept as used, for the report.
    for (const Policies::Value &value : policies.values) {
        if (value.name == QLatin1String("ExtractionFolder") && value.problem == Problem::None)
            QCOMPARE(value.detail, policies.extractionFolder);
    }
    // Looks at the first store alone, so a row with a refused store has to put it first and have
    // no second one.
    const bool refused = !stores.isEmpty() && stores.first().refusal != Refusal::None;
    QCOMPARE(policies.refusedFiles.size(), refused ? 1 : 0);
}

void TestPolicy::expansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dollarForms");
    QTest::addColumn<QString>("expanded"); // empty: an unset variable
    QTest::addColumn<QString>("unset");

    // Backslashes pass through untouched; only the text between the percent signs is replaced.
    QTest::newRow("%NAME%") << "%LOCALAPPDATA%\\VXR" << false << "C:\\Users\\u\\AppData\\Local\\VXR"
                            << "";
    // Each %A% becomes "a". The last percent sign has no partner, so "50%" stays and the result is
    // "aa50%".
    QTest::newRow("two, and a lone %") << "%A%%A%50%" << false << "aa50%"
                                       << "";
    // Two percent signs with no name between them are kept as they are, not folded into one.
    QTest::newRow("%% stays") << "100%%" << false << "100%%"
                              << "";
    QTest::newRow("$ off") << "$A/${A}" << false << "$A/${A}"
                           << "";
    // $A gives "a", and the braces end the name in ${A}x, which gives "ax". Without braces the
    // longest name is taken, so $A_B is the variable A_B, "ab", and not "a" followed by "_B".
    QTest::newRow("$NAME and ${NAME}") << "$A/${A}x/$A_B" << true << "a/ax/ab"
                                       << "";
    // A name can't begin with a digit, so $1 is plain text, as are a lone $ and empty braces.
    QTest::newRow("$ with no name") << "$/${}/$1" << true << "$/${}/$1"
                                    << "";
    // Without the closing brace this is plain text: A isn't looked up, although it is set.
    QTest::newRow("${ unclosed") << "${A" << true << "${A"
                                 << "";
    // The percent form works with the dollar forms switched on as well. The missing name is
    // reported without its percent signs.
    QTest::newRow("% unset") << "%NOPE%/x" << true << ""
                             << "NOPE";
    // One unset variable fails the whole text: the "/x/" before it isn't handed back.
    QTest::newRow("$ unset") << "/x/$NOPE" << true << ""
                             << "NOPE";
}

void TestPolicy::expansion()
{
    QFETCH(QString, text);
    QFETCH(bool, dollarForms);
    QFETCH(QString, expanded);
    QFETCH(QString, unset);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LOCALAPPDATA"),
                       QStringLiteral("C:\\Users\\u\\AppData\\Local"));
    environment.insert(QStringLiteral("A"), QStringLiteral("a"));
    environment.insert(QStringLiteral("A_B"), QStringLiteral("ab"));
    QString out;
    QString missing;
    // expand returns true exactly in the rows that name no unset variable. The variables below
    // start empty, so an output the call leaves alone compares as empty.
    QCOMPARE(PolicyReader::expand(text, dollarForms, environment, &out, &missing), unset.isEmpty());
    QCOMPARE(out, expanded);
    QCOMPARE(missing, unset);
}

void TestPolicy::fileSource_data()
{
    // Words separated by commas. The first says which folders get a file: "first", "second" or
    // "both". A further word names one change made to the first folder or its file.
    QTest::addColumn<QString>("arrangement");
    QTest::addColumn<QString>("readFrom");  // "first", "second" or "" (none read)
    QTest::addColumn<QString>("refused");   // the refusal of the first folder's file
    QTest::addColumn<QString>("refusedAt"); // "file" or "folder"

    QTest::newRow("second folder only") << "second"
                                        << "second"
                                        << ""
                                        << "";
    QTest::newRow("the first folder wins") << "both"
                                           << "first"
                                           << ""
                                           << "";
    // A refused file doesn't end the search: it is recorded, and the next folder's file is read in
    // its place.
    QTest::newRow("file writable by others") << "both,file-666"
                                             << "second"
                                             << "OpenToOthers"
                                             << "file";
    // Write permission for the group alone is enough for a refusal; the file isn't open to
    // everybody here.
    QTest::newRow("file writable by the group") << "both,file-664"
                                                << "second"
                                                << "OpenToOthers"
                                                << "file";
    // The file keeps its 0644, but whoever can write to the config folder can replace the VXRTUNE
    // folder in it. The refusal therefore names the folder, not the file.
    QTest::newRow("folder writable by others") << "both,folder-777"
                                               << "second"
                                               << "OpenToOthers"
                                               << "folder";
    // Open to everybody as well, but with the sticky bit others can't rename or remove entries
    // they don't own, so the file is accepted.
    QTest::newRow("folder with the sticky bit") << "both,folder-1777"
                                                << "first"
                                                << ""
                                                << "";
    // The target is an ordinary file with mode 0644, so the link itself is the only ground for the
    // refusal.
    QTest::newRow("a link to a good file") << "both,link"
                                           << "second"
                                           << "NotRegular"
                                           << "file";
    QTest::newRow("a folder at the file's place") << "both,folder-at-file"
                                                  << "second"
                                                  << "NotRegular"
                                                  << "file";
    QTest::newRow("too large") << "both,large"
                               << "second"
                               << "TooLarge"
                               << "file";
    QTest::newRow("another account's file") << "both,foreign"
                                            << "second"
                                            << "Foreign"
                                            << "file";
    // There is no second file to turn to, so no values at all are expected, only the refusal.
    QTest::newRow("only a refused file") << "first,file-666"
                                         << ""
                                         << "OpenToOthers"
                                         << "file";
}

void TestPolicy::fileSource()
{
    QFETCH(QString, arrangement);
    QFETCH(QString, readFrom);
    QFETCH(QString, refused);
    QFETCH(QString, refusedAt);
    const QStringList parts = arrangement.split(QLatin1Char(','));
    // Giving a file away needs root, so this row is skipped for other accounts before anything is
    // created.
    if (parts.contains(QLatin1String("foreign")) && ::geteuid() != 0)
        QSKIP("only root can give the file to another account");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(chmodPath(dir.path(), 0755));
    const QString first = dir.path() + QStringLiteral("/first");
    const QString second = dir.path() + QStringLiteral("/second");
    const QString firstFile = first + QStringLiteral("/VXRTUNE/policies.conf");
    // Sections, comments and quotes: only the top level counts.
    const QByteArray text = "; the machine's policies\n# Language=2\nLanguage = 1\n"
                            "ExtractionFolder=\"/srv/vxr copies\"\n[Other]\nEventLog=0\n";
    // "both" equals neither of the two names tested here and below, so both files are written.
    if (parts.first() != QLatin1String("second"))
        QVERIFY(writePolicyFile(first, text));
    if (parts.first() != QLatin1String("first"))
        QVERIFY(writePolicyFile(second, "Language=2\n"));
    // The changes have to come after writePolicyFile, which sets the modes of the file and its
    // folders itself.
    if (parts.contains(QLatin1String("file-666")))
        QVERIFY(chmodPath(firstFile, 0666));
    if (parts.contains(QLatin1String("file-664")))
        QVERIFY(chmodPath(firstFile, 0664));
    if (parts.contains(QLatin1String("folder-777")))
        QVERIFY(chmodPath(first, 0777));
    if (parts.contains(QLatin1String("folder-1777")))
        QVERIFY(chmodPath(first, 01777));
    if (parts.contains(QLatin1String("link"))) {
        // The contents move aside unchanged and the link takes the old name, so the same text is
        // still reachable through firstFile.
        QVERIFY(QFile::rename(firstFile, first + QStringLiteral("/real.conf")));
        QVERIFY(QFile::link(first + QStringLiteral("/real.conf"), firstFile));
    }
    if (parts.contains(QLatin1String("folder-at-file"))) {
        // The file has to go first, since a folder can't be made under a name that is taken.
        QVERIFY(QFile::remove(firstFile));
        QVERIFY(QDir().mkpath(firstFile));
    }
    // One byte over the limit, and made of '#' alone, so there is no entry in it that could be
    // refused for another reason.
    if (parts.contains(QLatin1String("large")))
        QVERIFY(writeFile(firstFile, QByteArray(int(PolicySource::kMaxFileBytes) + 1, '#')));
    if (parts.contains(QLatin1String("foreign")))
        QVERIFY(::chown(QFile::encodeName(firstFile).constData(), 65534, 65534) == 0);

    // Folders are separated by colons, the preferred one first. The variable is removed straight
    // after the read, with no check in between that could return early and leave it set for later
    // tests.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(first + QLatin1Char(':') + second));
    const QList<Store> stores = PolicySource::read();
    qunsetenv("XDG_CONFIG_DIRS");
    const Policies policies = PolicyReader::read(stores);

    if (refused.isEmpty()) {
        QCOMPARE(policies.refusedFiles.size(), 0);
    } else {
        QCOMPARE(policies.refusedFiles.size(), 1);
        const Policies::RefusedFile &file = policies.refusedFiles.first();
        QCOMPARE(file.path, firstFile);
        QCOMPARE(QString::fromLatin1(refusalName(file.refusal)), refused);
        // Both paths are resolved, so a symbolic link somewhere above the temporary folder doesn't
        // make the same place look different.
        QCOMPARE(
            QFileInfo(file.refusedPath).canonicalFilePath(),
            QFileInfo(refusedAt == QLatin1String("file") ? firstFile : first).canonicalFilePath());
    }
    if (readFrom == QLatin1String("first")) {
        // The Language=2 line in the first file is a comment, so 1 is the value read.
        QCOMPARE(policies.language, 1);
        // The quotes are removed, the space inside them is kept and a closing slash is added.
        QCOMPARE(policies.extractionFolder, QStringLiteral("/srv/vxr copies/"));
        // EventLog=0 stands under [Other]. Were sections ignored, it would switch the log off and
        // this would be true.
        QCOMPARE(policies.eventLogOff, false);
        QCOMPARE(policies.originOf(QStringLiteral("Language")), firstFile);
    } else if (readFrom == QLatin1String("second")) {
        QCOMPARE(policies.language, 2);
        QCOMPARE(policies.originOf(QStringLiteral("Language")),
                 second + QStringLiteral("/VXRTUNE/policies.conf"));
    } else {
        QCOMPARE(policies.values.size(), 0);
    }
}

void TestPolicy::configFolders()
{
    qunsetenv("XDG_CONFIG_DIRS");
    QCOMPARE(PolicySource::configFolders(), QStringList{QStringLiteral("/etc/xdg")});
    // A relative entry would depend on the folder the launcher started in.
    qputenv("XDG_CONFIG_DIRS", "relative:/a/b/:/c");
    // "relative" is dropped, "/a/b/" loses its closing slash, and the remaining folders keep their
    // order.
    QCOMPARE(PolicySource::configFolders(), (QStringList{"/a/b", "/c"}));
    qputenv("XDG_CONFIG_DIRS", "only/relative");
    // When no absolute entry is left, the default folder is used, just as when the variable isn't
    // set.
    QCOMPARE(PolicySource::configFolders(), QStringList{QStringLiteral("/etc/xdg")});
    qunsetenv("XDG_CONFIG_DIRS");
}

void TestPolicy::extractionFolder()
{
    // Read before a policy is in force, so this is the default folder; the same call gives the
    // policy's folder further down.
    const QString documents = ToolInstaller::extractionFolder();
    QVERIFY(documents.endsWith(QLatin1String("/Documents/VXR_APP/")));
    Policies policies;
    policies.extractionFolder = QStringLiteral("/srv/vxr/");
    InForce inForce(policies);
    QCOMPARE(ToolInstaller::extractionFolder(), QStringLiteral("/srv/vxr/"));
    QCOMPARE(ToolInstaller::targetPath(ToolInstaller::extractionFolder(),
                                       QStringLiteral(VXRTUNE_MODEL_1)),
             QStringLiteral("/srv/vxr/" VXRTUNE_MODEL_1 ".exe"));
}

void TestPolicy::refusedExtractionFolderFallsBack()
{
    // The administrator's folder is judged as Documents is: one anybody may
    // change holds no copy, and the click goes on in the per-user folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Only the parent is created and opened to everybody. The policy's folder below it doesn't
    // exist yet, so the refusal has to come from judging what is above it.
    const QString shared = dir.path() + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(chmodPath(shared, 0777));
    Policies policies;
    policies.extractionFolder = shared + QStringLiteral("/copies/");
    InForce inForce(policies);

    const InstallResult result = ToolPlacement::place(QStringLiteral(VXRTUNE_MODEL_1), nullptr,
                                                      LauncherLock::kDefaultWaitMs);
    QCOMPARE(result.folder, ToolInstaller::fallbackFolder());
    QVERIFY(!ToolInstaller::failed(result.outcome));
    QCOMPARE(result.refused.folder, policies.extractionFolder);
    // The refusal comes before anything is created: the policy's folder is still missing, and
    // Documents isn't tried on the way to the fallback.
    QVERIFY(!QFileInfo::exists(policies.extractionFolder));
    QVERIFY(!QFileInfo::exists(ToolInstaller::documentsFolder() + QStringLiteral("/VXR_APP")));
    // The box names the policy for the administrator's folder alone.
    QVERIFY(PolicySection::folderNote(policies.extractionFolder
                                      + QStringLiteral(VXRTUNE_MODEL_1 ".exe"))
                .contains(QLatin1String("ExtractionFolder")));
    // The parent of the policy's folder isn't inside it, so it gets no note.
    QCOMPARE(PolicySection::folderNote(shared), QString());
    // "copies2" begins with the same letters as "copies" but is a different folder, so comparing
    // the start of the names without the slash would be wrong here.
    QCOMPARE(PolicySection::folderNote(dir.path() + QStringLiteral("/shared/copies2")), QString());
}

void TestPolicy::eventLogOff()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = dir.path() + QStringLiteral("/events.log");
    const QString reportPath = dir.path() + QStringLiteral("/report.txt");
    {
        // The inner block ends the policy's life before the second half of the test, which uses
        // the same two paths.
        Policies policies;
        policies.eventLogOff = true;
        InForce inForce(policies);
        // A switched-off log reports false and leaves no file behind, and saving a report does the
        // same.
        QVERIFY(!EventLog(logPath).append(QJsonObject{{"model", "x"}}));
        QVERIFY(!DiagnosticReport::save(QStringLiteral("report\n"), reportPath));
        QVERIFY(!QFileInfo::exists(logPath));
        QVERIFY(!QFileInfo::exists(reportPath));
    }
    // Without the policy both are kept, as ever.
    QVERIFY(EventLog(logPath).append(QJsonObject{{"model", "x"}}));
    QVERIFY(DiagnosticReport::save(QStringLiteral("report\n"), reportPath));
}

void TestPolicy::languageRulesOverTheRecord()
{
    // A stored Chinese choice and a Chinese locale; the policy says English.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    {
        // The record goes out of scope before the file's bytes are taken below, so this object
        // can't write to the file after that.
        SettingsRecord record;
        QVERIFY(record.store(kChinese));
    }
    // The raw bytes are compared after the toggle and again after the window is built, so even a
    // rewrite with a different value elsewhere in the file would be noticed.
    const QByteArray before = contentOf(SettingsRecord().fileName());
    Policies policies;
    policies.language = kEnglish;
    // PolicyReader isn't used here, so the entry it would note for this value is written by hand
    // next to the language itself.
    policies.values.append({QStringLiteral("Language"), QStringLiteral("HKLM"), QStringLiteral("1"),
                            Problem::None, QString()});
    InForce inForce(policies);

    SetLanguage *language = SetLanguage::instance();
    SettingsRecord record;
    // The record still says Chinese, so English can only come from the policy, as source()
    // confirms below.
    language->applyStartup(record);
    QCOMPARE(language->chosenLanguage(), kEnglish);
    QCOMPARE(language->currentLanguage(), kEnglish);
    QCOMPARE(language->source(), SetLanguage::Source::Policy);
    // Shows that the English catalogue is really in use, not just that the language number has
    // changed.
    QCOMPARE(QCoreApplication::translate("MainWindow", "运行失败"), QStringLiteral("Run failed"));

    // The toggle does nothing and stores nothing while the policy holds.
    QVERIFY(language->toggle().problem == SetLanguage::StoreResult::Stored);
    QCOMPARE(language->chosenLanguage(), kEnglish);
    QCOMPARE(contentOf(SettingsRecord().fileName()), before);

    // The menu's entry: in sight, disabled, its tooltip saying why.
    MainWindow window;
    QMenu *menu = window.findChild<QMenu *>(QStringLiteral("windowMenu"));
    QVERIFY(menu);
    QAction *entry = menu->actions().first();
    // The entry names the language it would switch to, so it reads "中文" while English is in force.
    QCOMPARE(entry->text(), QStringLiteral("中文"));
    QVERIFY(!entry->isEnabled());
    // A QMenu doesn't show its entries' tooltips unless this is switched on, and the explanation
    // would stay hidden.
    QVERIFY(menu->toolTipsVisible());
    QCOMPARE(entry->toolTip(),
             QStringLiteral("The interface language is set by your organisation's policy."));
    QCOMPARE(contentOf(SettingsRecord().fileName()), before);
    // The singleton and the default locale outlive this test, so both are put back. setLanguage
    // still works while the policy holds; it is toggle that does nothing.
    language->setLanguage(kChinese);
    QLocale::setDefault(QLocale::c());
}

void TestPolicy::reportNamesEveryValue()
{
    Policies policies;
    // One value in force and three ignored for different reasons. Language appears twice, so the
    // report has to list values by source and not merge them by name.
    policies.values = {
        {QStringLiteral("Language"),
         QStringLiteral("HKLM"),
         QStringLiteral("1"),
         Problem::None,
         {}},
        {QStringLiteral("Language"),
         QStringLiteral("HKCU"),
         QStringLiteral("2"),
         Problem::Overridden,
         {}},
        {QStringLiteral("EventLog"),
         QStringLiteral("HKCU"),
         QStringLiteral("0"),
         Problem::WrongType,
         {}},
        {QStringLiteral("ExtractionFolder"), QStringLiteral("/etc/xdg/VXRTUNE/policies.conf"),
         QStringLiteral("%X%/a"), Problem::UnsetVariable, QStringLiteral("X")},
    };
    // The first path is the policy file, the second the place that caused the refusal. They differ
    // here, and the last line of the report has to name both.
    policies.refusedFiles = {
        {QStringLiteral("/a/VXRTUNE/policies.conf"), QStringLiteral("/a"), Refusal::OpenToOthers}};
    const QStringList lines = PolicySection::lines(policies);
    // A value in force is printed plainly, an ignored one with a prefix and its reason. The folder
    // appears as written, "%X%/a", with the missing variable X named after it. Refused files
    // follow the values.
    QCOMPARE(lines, (QStringList{
                        "", "[策略]", "Language = 1（来源：HKLM）",
                        "已忽略：Language = 2（来源：HKCU）：已由先读取的来源设定",
                        "已忽略：EventLog = 0（来源：HKCU）：类型错误",
                        "已忽略：ExtractionFolder = %X%/a（来源：/etc/xdg/VXRTUNE/policies.conf）："
                        "环境变量 X 未设置",
                        "未读取策略文件 /a/VXRTUNE/policies.conf：其他帐户可以更改 /a"}));
    // With neither values nor refused files the section still appears and says that there are
    // none.
    QCOMPARE(PolicySection::lines(Policies()), (QStringList{"", "[策略]", "（无）"}));
}

VXRTUNE_TEST_MAIN(TestPolicy)
#include "tst_policy.moc"
