/*
 * Exercises the click log, the report on the tools' copies and the worker that gathers it, on real
 * files in temporary folders and in a private home. The log tests append numbered JSON lines and
 * read the numbers back, so that a lost, torn or reordered line shows. The table tests lay one odd
 * state on disk, run a single operation and compare what it left or returned; some rows need root
 * and others an account without its rights. Tests that write to the home's Documents or fallback
 * folder, or that set a refusal hook or a translator, undo it, because later tests in the process
 * share that state.
 */
#include "core/report/clickevent.h"
#include "core/report/diagnosticreport.h"
#include "core/report/eventlog.h"
#include "core/report/logfolder.h"
#include "core/report/reportgatherer.h"

#include "core/install/installedtools.h"
#include "core/install/toolinstaller.h"
#include "core/launch/toolplacement.h"
#include "testenv.h"
#include "testfiles.h"
#include "vxrtune_facts.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>

#include <chrono>
#include <future>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kModel = QStringLiteral(VXRTUNE_MODEL_1);

// The number identifies a line when it is read back, and the padding gives it a realistic length:
// with 300 characters a compact line comes to about 320 bytes, its newline included.
QJsonObject numbered(int number, int padding = 0)
{
    return {{QStringLiteral("n"), number},
            {QStringLiteral("pad"), QString(padding, QLatin1Char('x'))}};
}

// A line that isn't valid JSON gives an empty object, so a caller's value("n").toInt(-1) turns a
// torn line into -1, a number no test writes.
QJsonObject parsed(const QString &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

// Appends with a deadline: a log at a FIFO's place must never wait.
bool appendWithin(const EventLog &log, const QJsonObject &line, bool *written)
{
    auto done = std::async(std::launch::async, [&] { return log.append(line); });
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return false;
    *written = done.get();
    // True says only that the append came back; whether it wrote is in *written. A log that
    // refuses a line at once has therefore passed this part, and the caller compares the refusal
    // with its own table.
    return true;
}

// The line of a report that follows a model's heading by offset: 1 its copy
// in Documents, 2 in the fallback folder.
QString copyLine(const QString &report, const QString &model, int offset)
{
    // The report is plain text, so a copy is found by counting down from its model's heading.
    // Offset 0 gives the heading itself, which is useful in a failure message.
    const QStringList lines = report.split(QLatin1Char('\n'));
    for (int at = 0; at < lines.size(); ++at) {
        // The full-width bracket is part of the match: without it, a model whose name begins with
        // this one's could be taken for it, as could another line that starts with the name.
        if (lines.at(at).startsWith(model + QStringLiteral("（")))
            return lines.value(at + offset);
    }
    // Without a heading the result is empty, as it is for an offset past the end, so the callers'
    // startsWith checks fail instead of reading a neighbouring line.
    return QString();
}

} // namespace

// The event log (its lines, its bound, the places it refuses) and the
// diagnostic report (the copies' states, its sections, both languages).
class TestReport : public QObject
{
    Q_OBJECT

public:
    // What stands where the log or its folder should be.
    enum class Obstacle {
        ReadOnlyLog, // the log 0444, its folder 0555
        FolderAtLog, // a folder at the log's place
        LinkAtLog,   // a link to a file of the user's
        HardLinkAtLog, // a second name of a file of the user's
        ForeignLog,    // a log file another account's
        DanglingLinkAtLog,
        FifoAtLog,
        FileAtFolder,  // a file at the log folder's place
        LinkAtFolder,  // the log folder a link to another folder
        SharedFolder,  // the log folder writable by everyone
        ForeignFolder, // the log folder another account's, writable by everyone
    };
    // Q_ENUM also makes the type known to the meta-type system, which addColumn and QFETCH need.
    // The report's own enumerations get an explicit declaration further down.
    Q_ENUM(Obstacle)

    enum class Disk {
        Absent,
        UpToDate,
        Outdated,  // the bundled tool's size, other bytes
        OtherSize, // 1 GB (sparse), no rights for anyone: a read would show
        ReadOnlyOutdated,
        FolderAtCopy,
        LinkAtCopy,
        Fifo,
        Unreadable,   // the bundled tool's size, no rights for anyone
        SharedFolder, // an up-to-date copy in a folder writable by everyone
        ForeignCopy   // an up-to-date copy of another account's
    };
    Q_ENUM(Disk)

private slots:
    // Qt Test runs these slots in the order declared, and takes the rows for a slot from the one
    // with the same name and "_data". State left behind by one slot is met by those after it.
    void logLinesParseAndStayPrivate();
    void logKeepsNewestWithinBound();
    void unusableLogIsSkipped_data();
    void unusableLogIsSkipped();
    void logEventStartsOnItsOwnLine();
    void logKeepsEveryLineOfLaunchersAtOnce();
    void oversizedLogKeepsItsNewestLines();
    void reportShowsLogOnlyFromTrustedFolder();
    void clickEventNamesWhatHappened_data();
    void clickEventNamesWhatHappened();
    void fallbackResultNamesDocumentsRefusal();
    void copyStates_data();
    void copyStates();
    void runningCopyIsInUse();
    void limitLeavesCopiesUnexamined();
    void reportNamesEverything();
    void reportNamesWhatItDidNotRead();
    void reportSpeaksEnglish();
    void reportFileNeverWrittenThroughLink();
    void gathererBringsReportBack();
    void gathererGoneFirstCallsNoOne();

private:
    // The private home's folders as a report after a bounded read finds
    // them: in Documents an up-to-date copy of the first model (read only in
    // time) and a copy of the second of another size; the fallback folder
    // writable by everyone, with a copy of the first model.
    void layCopiesToLeaveUnread();
    void removeCopies();

    // One folder for the whole run. Each test that uses it takes names of its own in it, so that
    // logs don't mix; the table tests that take away permissions or change owners make a fresh
    // folder for each row.
    QTemporaryDir m_dir;
};

void TestReport::logLinesParseAndStayPrivate()
{
    // Neither of the two folder levels exists yet: the first append has to make them, and the
    // modes checked at the end are the ones it chose.
    const QString folder = m_dir.path() + QStringLiteral("/private/VXRTUNE");
    const EventLog log(folder + QStringLiteral("/events.log"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(log.append(numbered(i)));
    const QStringList lines = log.lastLines(10);
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(parsed(lines.at(i)).value(QStringLiteral("n")).toInt(-1), i);
    // Asking for fewer lines than there are gives the newest ones, still oldest first: of 0, 1, 2
    // the last two are 1, 2.
    QCOMPARE(log.lastLines(2), lines.mid(1));
    // Clicks name folders in the user's home, so both the folder and the log must be closed to
    // other accounts.
    QCOMPARE(lstatOf(folder).mode & 0777, 0700);
    QCOMPARE(lstatOf(log.path()).mode & 0777, 0600);
}

void TestReport::logKeepsNewestWithinBound()
{
    const EventLog log(m_dir.path() + QStringLiteral("/bound/events.log"));
    // Lines about as long as a click's: the bound is passed many times over.
    constexpr int kEvents = 2000;
    // The size is checked after each append and not just at the end, because a log that was cut
    // back only now and then could pass its bound in between.
    for (int i = 0; i < kEvents; ++i) {
        QVERIFY(log.append(numbered(i, 300)));
        QVERIFY2(QFileInfo(log.path()).size() <= EventLog::kMaxBytes,
                 qPrintable(QString::number(QFileInfo(log.path()).size())));
    }
    const QStringList lines = log.lastLines(100000);
    // A line is longer than 300 bytes, so the quotient is more than the bound can hold; the sum is
    // a loose upper limit. The lower limit catches a log that empties itself instead of keeping
    // its newest lines.
    QVERIFY(lines.size() <= EventLog::kKeptLines + EventLog::kMaxBytes / 300);
    QVERIFY(lines.size() > EventLog::kKeptLines / 2);
    // The newest, in order, with nothing missing between them: only the
    // oldest went.
    const int first = kEvents - lines.size();
    // With 150 lines left, for example, first is 1850 and the numbers must run from 1850 to 1999.
    // A gap, a repeat or a swapped pair breaks the count at once.
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(parsed(lines.at(i)).value(QStringLiteral("n")).toInt(-1), first + i);
    // The log is cut back several times on the way here, and whatever such a rewrite used beside
    // it must be gone again.
    QCOMPARE(entriesOf(QFileInfo(log.path()).absolutePath()),
             QStringList{QStringLiteral("events.log")});
}

void TestReport::unusableLogIsSkipped_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<bool>("written"); // a fresh log in the obstacle's stead

    // Both ways are closed: the file's mode refuses an append, and the folder's mode refuses a new
    // file in its place.
    QTest::newRow("read-only log") << Obstacle::ReadOnlyLog << false;
    QTest::newRow("folder at the log's place") << Obstacle::FolderAtLog << false;
    // For a link, a second name or a FIFO, true means that the entry itself is given up and a new
    // regular file takes its name, while the file it led to keeps its bytes.
    QTest::newRow("link at the log's place") << Obstacle::LinkAtLog << true;
    QTest::newRow("second name of another file") << Obstacle::HardLinkAtLog << true;
    QTest::newRow("another account's log") << Obstacle::ForeignLog << true;
    QTest::newRow("dangling link at the log's place") << Obstacle::DanglingLinkAtLog << true;
    QTest::newRow("FIFO at the log's place") << Obstacle::FifoAtLog << true;
    QTest::newRow("file at the folder's place") << Obstacle::FileAtFolder << false;
    QTest::newRow("folder a link") << Obstacle::LinkAtFolder << false;
    // The user's own folder is narrowed to the user; another account's is
    // left alone.
    QTest::newRow("own folder writable by everyone") << Obstacle::SharedFolder << true;
    QTest::newRow("another account's folder") << Obstacle::ForeignFolder << false;
}

void TestReport::unusableLogIsSkipped()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(bool, written);
    // Root passes over permission bits, so the read-only row would find a writable log.
    if (obstacle == Obstacle::ReadOnlyLog)
        REQUIRE_UNPRIVILEGED();
    if ((obstacle == Obstacle::ForeignFolder || obstacle == Obstacle::ForeignLog)
        && ::geteuid() != 0)
        QSKIP("only root can give a file to another account");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/VXRTUNE");
    const QString path = folder + QStringLiteral("/events.log");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    const QString victim = elsewhere + QStringLiteral("/precious.txt");
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(writeFile(victim, "the user's own\n", 0644));
    const QByteArray name = QFile::encodeName(path);
    // In these two cases the obstacle takes the folder's own name, which therefore has to stay
    // free until the switch below.
    if (obstacle != Obstacle::FileAtFolder && obstacle != Obstacle::LinkAtFolder)
        QVERIFY(QDir().mkpath(folder));

    switch (obstacle) {
    case Obstacle::ReadOnlyLog:
        // The log has to be written first: once the folder is 0555, no file can be made in it.
        QVERIFY(writeFile(path, "{\"n\":0}\n", 0444));
        QVERIFY(chmodPath(folder, 0555));
        break;
    case Obstacle::FolderAtLog: QVERIFY(QDir().mkpath(path)); break;
    case Obstacle::LinkAtLog: QVERIFY(QFile::link(victim, path)); break;
    case Obstacle::HardLinkAtLog:
        // A hard link can't be told from a plain file by its type. An append would change the
        // user's file, since both names lead to the same bytes.
        QCOMPARE(::link(QFile::encodeName(victim).constData(), name.constData()), 0);
        break;
    case Obstacle::ForeignLog:
        // Everyone may write to it, so permissions give no reason to refuse it; the owner is what
        // makes the log unfit to continue.
        QVERIFY(writeFile(path, "{\"n\":0}\n", 0666));
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        break;
    case Obstacle::DanglingLinkAtLog:
        // An open that creates missing files would follow the link and make new.txt in the other
        // folder, which the listing of that folder below would show.
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/new.txt"), path));
        break;
    // Opening a FIFO for writing normally blocks until somebody reads from it, which would hold up
    // the launcher at a click.
    case Obstacle::FifoAtLog: QCOMPARE(::mkfifo(name.constData(), 0600), 0); break;
    case Obstacle::FileAtFolder: QVERIFY(writeFile(folder, "a file\n")); break;
    // A log written through this link would turn up next to precious.txt.
    case Obstacle::LinkAtFolder: QVERIFY(QFile::link(elsewhere, folder)); break;
    case Obstacle::SharedFolder: QVERIFY(chmodPath(folder, 0777)); break;
    case Obstacle::ForeignFolder:
        QVERIFY(chmodPath(folder, 0777));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        break;
    }

    bool appended = false;
    QVERIFY2(appendWithin(EventLog(path), numbered(1), &appended), "the append waited");
    // The mode is read before reopenFolders goes through the tree, so that the 0700 expected below
    // is what the append itself left.
    const int folderMode = lstatOf(folder).mode & 0777;
    reopenFolders(dir.path());
    QCOMPARE(appended, written);
    // Nothing reached through a link, nothing made beside it.
    QCOMPARE(contentOf(victim), QByteArray("the user's own\n"));
    QCOMPARE(lstatOf(victim).mode & 0777, 0644);
    QCOMPARE(entriesOf(elsewhere), QStringList{QStringLiteral("precious.txt")});
    if (obstacle == Obstacle::SharedFolder)
        QCOMPARE(folderMode, 0700);
    if (written) {
        QVERIFY(lstatOf(path).isRegular);
        QCOMPARE(lstatOf(path).mode & 0777, 0600);
        // Exactly one line: the earlier {"n":0} of another account's log, or the text of the
        // user's file, must not be carried over into the new log.
        QCOMPARE(EventLog(path).lastLines(5).size(), 1);
    }
}

void TestReport::logEventStartsOnItsOwnLine()
{
    // A launcher cut off by a full disk left its last line without its end.
    const EventLog log(m_dir.path() + QStringLiteral("/cut/events.log"));
    QVERIFY(log.append(numbered(0)));
    QFile file(log.path());
    QVERIFY(file.open(QIODevice::Append));
    // Five bytes and no newline, as an interrupted write leaves them.
    QVERIFY(file.write("{\"cut") == 5);
    file.close();
    // This append has to end the broken line first. Otherwise its own event would be glued to the
    // fragment, and neither could be parsed.
    QVERIFY(log.append(numbered(1)));
    const QStringList lines = log.lastLines(10);
    // The fragment stays as a line of its own between the two whole ones; it isn't repaired or
    // dropped.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), QStringLiteral("{\"cut"));
    QCOMPARE(parsed(lines.at(2)).value(QStringLiteral("n")).toInt(-1), 1);
}

void TestReport::logKeepsEveryLineOfLaunchersAtOnce()
{
    // The log a line short of its bound: the first of the appends rewrites
    // it while the others append.
    const EventLog log(m_dir.path() + QStringLiteral("/together/events.log"));
    int next = 0;
    // The loop ends with at most 400 bytes free. The eight lines that follow are over 300 bytes
    // each and can't all fit, so the log has to be cut back while they are being added.
    while (QFileInfo(log.path()).size() < EventLog::kMaxBytes - 400)
        QVERIFY(log.append(numbered(next++, 300)));
    constexpr int kLaunchers = 8;
    // The promise is a starting gate: the threads wait on the shared future and are let go
    // together, which makes their appends overlap far more than starting them one by one would.
    std::promise<void> go;
    const std::shared_future<void> started = go.get_future().share();
    std::vector<std::future<bool>> appends;
    for (int i = 0; i < kLaunchers; ++i)
        appends.push_back(std::async(std::launch::async, [&, i] {
            started.wait();
            return log.append(numbered(1000000 + i, 300));
        }));
    go.set_value();
    // get() waits for the thread as well as returning its answer, so the log is read only after
    // the last append is done.
    for (auto &append : appends)
        QVERIFY(append.get());
    QSet<int> seen;
    for (const QString &line : log.lastLines(1000)) {
        // A number of -1 means that two writers mixed their bytes or that a rewrite cut a line.
        // Numbers from 1000000 up belong to the threads, lower ones to the filling loop, whose
        // oldest lines may be gone.
        const int number = parsed(line).value(QStringLiteral("n")).toInt(-1);
        QVERIFY2(number >= 0, qPrintable(line));
        if (number >= 1000000)
            seen.insert(number - 1000000);
    }
    // An append that answered true while a rewrite was replacing the log could have gone into the
    // old file; its number would then be missing here.
    QCOMPARE(seen.size(), kLaunchers);
}

void TestReport::oversizedLogKeepsItsNewestLines()
{
    // Far past the bound (another program wrote it, or an earlier version):
    // the newest lines are at its end.
    const EventLog log(m_dir.path() + QStringLiteral("/oversized/events.log"));
    QByteArray content;
    int count = 0;
    // At about 320 bytes a line this makes some 1,550 lines, numbered from 0 to count - 1. The
    // append below adds the number count itself.
    while (content.size() < 484 * 1024)
        content += QJsonDocument(numbered(count++, 300)).toJson(QJsonDocument::Compact) + '\n';
    QVERIFY(QDir().mkpath(QFileInfo(log.path()).absolutePath()));
    QVERIFY(writeFile(log.path(), content, 0600));
    QVERIFY(log.append(numbered(count)));
    // One append is enough to bring the log under its bound, however far past it the file was.
    QVERIFY(QFileInfo(log.path()).size() <= EventLog::kMaxBytes);
    // The last line must be the one just appended: with 100 lines left, the check below expects
    // count - 99 up to count. A cut in the middle of a line would give a -1 at the start.
    const QStringList lines = log.lastLines(100000);
    QVERIFY(lines.size() > 10);
    // Whole lines only, the newest, in order.
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(parsed(lines.at(i)).value(QStringLiteral("n")).toInt(-1),
                 count - lines.size() + 1 + i);
}

void TestReport::reportShowsLogOnlyFromTrustedFolder()
{
    const QString folder = m_dir.path() + QStringLiteral("/shown");
    const EventLog log(folder + QStringLiteral("/events.log"));
    // Lines written by something else than the launcher, which escapes
    // control characters in its JSON.
    QVERIFY(log.append(numbered(1)));
    // The bytes are an escape sequence, a character that reverses the direction of text (U+202E)
    // and a bell. The literal is split before "evil" because a hexadecimal escape takes in any hex
    // digits that follow, and "e" is one.
    QVERIFY(writeFile(log.path(), "{\"model\":\"\x1b[31mred\xe2\x80\xae" "evil\x07\"}\n", 0600));
    // With a limit of 0 ms the report leaves out what takes long to read, but the log's lines
    // still appear in it.
    const QString report = DiagnosticReport::build({}, log, nullptr, 0);
    // Shown, with its control characters as their codes.
    QVERIFY2(report.contains(QStringLiteral("\\x1b[31mred\\u202eevil\\x07")), qPrintable(report));
    // U+202E belongs to the format characters and not to the control characters, so both
    // categories are checked. The newline is the one exception, as it divides the report's lines.
    for (const QChar c : report)
        QVERIFY2(c == QLatin1Char('\n') || (c.category() != QChar::Other_Control
                                           && c.category() != QChar::Other_Format),
                 qPrintable(QString::number(c.unicode(), 16)));

    // A folder another account can change: whoever that is chose the lines.
    QVERIFY(chmodPath(folder, 0777));
    // The log hasn't changed since the report above, only its folder's mode has, so the folder
    // alone decides that the line is withheld and a reason given.
    const QString untrusted = DiagnosticReport::build({}, log, nullptr, 0);
    QVERIFY2(!untrusted.contains(QStringLiteral("evil")), qPrintable(untrusted));
    QVERIFY(untrusted.contains(QStringLiteral("（未读取：其他帐户可以更改日志所在的文件夹）")));
}

// Both must stand at global scope and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(DiagnosticReport::State)
Q_DECLARE_METATYPE(FolderTrust::Verdict)

void TestReport::clickEventNamesWhatHappened_data()
{
    QTest::addColumn<LaunchAttempt>("attempt");
    QTest::addColumn<QString>("expected"); // the line, without its time

    using Outcome = ToolInstaller::Outcome;
    using Step = SystemError::Step;
    // The place isn't set here and keeps its default, which the expected lines show as
    // "documents"; rows for another place set it afterwards.
    const auto placed = [](const QString &folder, Outcome outcome, SystemError error = {}) {
        InstallResult result;
        result.model = kModel;
        result.folder = folder;
        result.outcome = outcome;
        result.error = error;
        return result;
    };
    const QString documents = QStringLiteral("/home/u/Documents/VXR_APP/");
    const QString fallback = QStringLiteral("/home/u/.local/share/VXR_APP/");

    // The expected texts list their keys in alphabetical order, because QJsonObject keeps them
    // sorted. A new key must go where the alphabet puts it: "documents" comes first, "tools"
    // between "start" and "via".
    LaunchAttempt upToDate;
    upToDate.started = true;
    upToDate.pid = 4242;
    upToDate.placed = placed(documents, Outcome::UpToDate);
    QTest::newRow("up to date, started")
        << upToDate
        << QStringLiteral(R"({"files":{"result":"up-to-date"},"folder":"%1","model":"%2",)"
                          R"("place":"documents","start":{"pid":4242,"result":"started"},)"
                          R"("via":"window"})")
               .arg(documents, kModel);

    LaunchAttempt refused = upToDate;
    refused.placed = placed(fallback, Outcome::Copied);
    refused.placed.place = ToolPlace::Fallback;
    // What Documents answered is kept beside the result of the place that took the copy, and
    // becomes an object of its own in the line. Rows without such a refusal have no "documents"
    // key.
    refused.placed.refused = {documents, Outcome::CopyFailed, {Step::Folder, 30}};
    QTest::newRow("Documents refused, written in the fallback folder")
        << refused
        << QStringLiteral(
               R"({"documents":{"code":30,"folder":"%1","result":"refused","step":"folder"},)"
               R"("files":{"result":"written"},"folder":"%2","model":"%3","place":"fallback",)"
               R"("start":{"pid":4242,"result":"started"},"via":"window"})")
               .arg(documents, fallback, kModel);

    // Both places refused to run it; the installation's own tool started.
    const QString tools = QStringLiteral("/opt/vxrtune/tools/");
    LaunchAttempt installed = upToDate;
    installed.placed = placed(tools, Outcome::UpToDate);
    installed.placed.place = ToolPlace::Installation;
    installed.placed.installed = InstalledTools::Check::Usable;
    // In Documents the files were fine and only the start was refused, so the line pairs
    // "up-to-date" with the step "start". The row above, where the folder itself failed, says
    // "refused".
    installed.placed.refused = {
        documents, Outcome::UpToDate, {Step::Start, 1260, SystemError::Domain::Windows}};
    QTest::newRow("refused to run, started from the installation's tools")
        << installed
        << QStringLiteral(
               R"({"documents":{"code":1260,"folder":"%1","result":"up-to-date","step":"start"},)"
               R"("files":{"result":"up-to-date"},"folder":"%2","model":"%3","place":"tools",)"
               R"("start":{"pid":4242,"result":"started"},"via":"window"})")
               .arg(documents, tools, kModel);

    LaunchAttempt notTried;
    notTried.placed = placed(documents, Outcome::ReplaceFailed, {Step::Replace, 5});
    // The same error is set twice, but its code appears once, under "files". "start" then says
    // "not-tried" and gives only the cause, since no start produced a code.
    notTried.error = notTried.placed.error;
    notTried.finding = {LaunchDiagnosis::Cause::ToolInUse, documents + kModel};
    QTest::newRow("copy refused, nothing started")
        << notTried
        << QStringLiteral(
               R"({"files":{"code":5,"result":"refused","step":"replace"},"folder":"%1",)"
               R"("model":"%2","place":"documents",)"
               R"("start":{"cause":"tool-in-use","result":"not-tried"},"via":"window"})")
               .arg(documents, kModel);

    LaunchAttempt failed;
    failed.placed = placed(documents, Outcome::Replaced);
    // Here the copy was replaced and the start failed, so the code moves to "start", and "files"
    // shows a plain result.
    failed.error = {Step::Start, 2};
    failed.finding = {LaunchDiagnosis::Cause::ToolMissing, documents + kModel};
    QTest::newRow("start refused")
        << failed
        << QStringLiteral(R"({"files":{"result":"replaced"},"folder":"%1","model":"%2",)"
                          R"("place":"documents",)"
                          R"("start":{"cause":"tool-missing","code":2,"result":"failed"},)"
                          R"("via":"window"})")
               .arg(documents, kModel);

    // Refused to run, and the installation's tools folder not to be used:
    // the line says why.
    const QString installedFolder = QDir::toNativeSeparators(InstalledTools::folder());
    // The first three say why the installation's folder was passed over. Usable turns into
    // "start-failed": its tool could be used, and still the attempt ended without a start.
    const QList<QPair<InstalledTools::Check, QString>> notUsed = {
        {InstalledTools::Check::Missing, QStringLiteral("missing")},
        {InstalledTools::Check::Shared, QStringLiteral("shared")},
        {InstalledTools::Check::Different, QStringLiteral("different")},
        {InstalledTools::Check::Usable, QStringLiteral("start-failed")}};
    for (const auto &why : notUsed) {
        LaunchAttempt policy;
        policy.placed = placed(documents, Outcome::UpToDate);
        policy.placed.installed = why.first;
        policy.error = {Step::Start, 1260, SystemError::Domain::Windows};
        policy.finding = {LaunchDiagnosis::Cause::Policy, documents + kModel};
        QTest::addRow("refused to run, tools/ %s", qPrintable(why.second))
            << policy
            << QStringLiteral(R"({"files":{"result":"up-to-date"},"folder":"%1","model":"%2",)"
                              R"("place":"documents",)"
                              R"("start":{"cause":"policy","code":1260,"result":"failed"},)"
                              R"("tools":{"folder":"%3","result":"%4"},"via":"window"})")
                   .arg(documents, kModel, installedFolder, why.second);
    }
}

void TestReport::clickEventNamesWhatHappened()
{
    QFETCH(LaunchAttempt, attempt);
    QFETCH(QString, expected);

    // A fixed offset of 3600 seconds keeps the text the same in any time zone, and 89 milliseconds
    // must be padded to ".089".
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, 3600);
    QJsonObject line = ClickEvent::of(ClickEvent::Via::Window, attempt, when);
    // take() removes the time as it reads it, so the object compared next holds just what the row
    // describes.
    QCOMPARE(line.take(QStringLiteral("time")).toString(),
             QStringLiteral("2026-03-04T05:06:07.089+01:00"));
    QCOMPARE(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)), expected);
    QCOMPARE(ClickEvent::of(ClickEvent::Via::Command, attempt).value(QStringLiteral("via")),
             QStringLiteral("command"));
}

void TestReport::fallbackResultNamesDocumentsRefusal()
{
    // Documents' folder refused as a read-only volume refuses it: the copy
    // goes to the fallback folder, and its result keeps what Documents said.
    constexpr int kReadOnlyVolume = 30; // EROFS
    const QString documents = ToolInstaller::extractionFolder();
    // The hook refuses one step on one path: it returns the error for making the Documents folder
    // and 0, which lets the step go on, for anything else. The fallback folder can thus still be
    // made.
    SystemSteps::setRefusal([documents](SystemError::Step step, const QString &path) {
        return step == SystemError::Step::Folder && path == documents ? kReadOnlyVolume : 0;
    });
    const InstallResult result = ToolPlacement::place(kModel, nullptr, 500);
    // The hook is taken out, and the fallback folder removed, before the first check: a failed
    // check leaves the function at once, and later tests would meet the refusal or find a copy
    // where they expect none.
    SystemSteps::setRefusal(nullptr);
    removeTree(ToolInstaller::fallbackFolder());
    QCOMPARE(result.outcome, ToolInstaller::Outcome::Copied);
    QCOMPARE(result.folder, ToolInstaller::fallbackFolder());
    QCOMPARE(result.refused.folder, documents);
    QCOMPARE(result.refused.error.step, SystemError::Step::Folder);
    QCOMPARE(result.refused.error.code, kReadOnlyVolume);
    QVERIFY(ToolInstaller::failed(result.refused.outcome));
}

void TestReport::copyStates_data()
{
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<DiagnosticReport::State>("state");
    QTest::addColumn<FolderTrust::Verdict>("trust");
    QTest::addColumn<bool>("readOnly");
    // True where the bytes had to be read to know the state, so that an MD5 is reported. A size
    // that differs already settles it without reading.
    QTest::addColumn<bool>("digested");

    using State = DiagnosticReport::State;
    const auto trusted = FolderTrust::Verdict::Trusted;
    QTest::newRow("absent") << Disk::Absent << State::Absent << trusted << false << false;
    QTest::newRow("up to date") << Disk::UpToDate << State::UpToDate << trusted << false << true;
    // Equal sizes prove nothing, so this copy is read to find the difference, and its digest is
    // shown.
    QTest::newRow("outdated, same size")
        << Disk::Outdated << State::Outdated << trusted << false << true;
    // Another size tells the copy differs; a read of 1 GB would take seconds.
    QTest::newRow("outdated, other size, unread")
        << Disk::OtherSize << State::Outdated << trusted << false << false;
    QTest::newRow("outdated in a read-only folder")
        << Disk::ReadOnlyOutdated << State::Outdated << trusted << true << false;
    QTest::newRow("folder at the copy's place")
        << Disk::FolderAtCopy << State::NotRegularFile << trusted << false << false;
    // The link leads to a perfectly current tool and is still not followed: what counts is the
    // entry at the copy's place.
    QTest::newRow("link to an up-to-date copy")
        << Disk::LinkAtCopy << State::NotRegularFile << trusted << false << false;
    QTest::newRow("FIFO at the copy's place")
        << Disk::Fifo << State::NotRegularFile << trusted << false << false;
    // The size matches, so the bytes are needed, and reading them fails. The size is still known
    // and reported.
    QTest::newRow("unreadable") << Disk::Unreadable << State::Unreadable << trusted << false
                                << false;
    // Whoever can write there chooses what would be read: nothing is.
    QTest::newRow("folder writable by everyone")
        << Disk::SharedFolder << State::Untrusted << FolderTrust::Verdict::SharedFolder << false
        << false;
    QTest::newRow("another account's copy") << Disk::ForeignCopy << State::Untrusted
                                            << FolderTrust::Verdict::ForeignCopy << false << false;
}

void TestReport::copyStates()
{
    QFETCH(Disk, disk);
    QFETCH(DiagnosticReport::State, state);
    QFETCH(FolderTrust::Verdict, trust);
    QFETCH(bool, readOnly);
    QFETCH(bool, digested);
    if (disk == Disk::ReadOnlyOutdated || disk == Disk::Unreadable)
        REQUIRE_UNPRIVILEGED();
    if (disk == Disk::ForeignCopy && ::geteuid() != 0)
        QSKIP("only root can give a file to another account");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/VXR_APP/");
    const QString copy = ToolInstaller::targetPath(folder, kModel);
    QVERIFY(QDir().mkpath(folder));
    const QByteArray tool = bundleContent(kModel);
    QByteArray sameSize = tool;
    // Inverting the last byte always gives another value and leaves the length as it was. A
    // comparison that stopped early would take this copy for current.
    sameSize[sameSize.size() - 1] = char(~sameSize.at(sameSize.size() - 1));
    const QByteArray old = QByteArrayLiteral("an older build of the tool\n");
    switch (disk) {
    case Disk::Absent: break;
    case Disk::UpToDate: QVERIFY(writeFile(copy, tool, 0555)); break;
    case Disk::Outdated: QVERIFY(writeFile(copy, sameSize, 0555)); break;
    case Disk::OtherSize:
        // The file is sparse, so it claims 1 GB and takes hardly any disk space. With no rights on
        // it, an attempt to read it would come out as Unreadable instead of Outdated.
        QVERIFY(writeSparse(copy, qint64(1) << 30));
        QVERIFY(chmodPath(copy, 0));
        break;
    case Disk::ReadOnlyOutdated:
        QVERIFY(writeFile(copy, old, 0555));
        QVERIFY(chmodPath(folder, 0555));
        break;
    case Disk::FolderAtCopy: QVERIFY(QDir().mkpath(copy)); break;
    case Disk::LinkAtCopy:
        QVERIFY(writeFile(dir.path() + QStringLiteral("/real.exe"), tool, 0555));
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/real.exe"), copy));
        break;
    case Disk::Fifo: QCOMPARE(::mkfifo(QFile::encodeName(copy).constData(), 0600), 0); break;
    case Disk::Unreadable: QVERIFY(writeFile(copy, tool, 0)); break;
    case Disk::SharedFolder:
        // The bytes are those of the bundled tool, so an inspection that read them would say
        // UpToDate; the folder's mode has to be judged first.
        QVERIFY(writeFile(copy, tool, 0555));
        QVERIFY(chmodPath(folder, 0777));
        break;
    case Disk::ForeignCopy:
        QVERIFY(writeFile(copy, tool, 0555));
        QCOMPARE(::lchown(QFile::encodeName(copy).constData(), 65534, 65534), 0);
        break;
    }

    auto inspected =
        std::async(std::launch::async, [&] { return DiagnosticReport::inspect(folder, kModel); });
    QVERIFY2(inspected.wait_for(std::chrono::seconds(30)) == std::future_status::ready,
             "inspecting the copy waited");
    const DiagnosticReport::Copy found = inspected.get();
    // Done before the checks, as a failed one returns from the function and would leave behind
    // folders that can't be entered or removed.
    reopenFolders(dir.path());
    QCOMPARE(found.state, state);
    QCOMPARE(found.trust, trust);
    QCOMPARE(found.readOnly, readOnly);
    QVERIFY(!found.inUse);
    QCOMPARE(found.md5, digested ? md5OfFile(copy) : QString());
    // The size is given only for a regular file that was accepted for inspection; an entry of
    // another kind, or one other accounts could change, reports 0.
    const bool sized = state == DiagnosticReport::State::UpToDate
                       || state == DiagnosticReport::State::Outdated
                       || state == DiagnosticReport::State::Unreadable;
    QCOMPARE(found.size, sized ? QFileInfo(copy).size() : 0);
    const QString described = DiagnosticReport::describe(found);
    // Written as an implication: the check passes at once for a row without a digest, and
    // otherwise demands that the text shows it. The next line treats the size in the same way.
    QVERIFY2(!digested || described.contains(found.md5), qPrintable(described));
    QVERIFY2(!sized || described.contains(QString::number(found.size)), qPrintable(described));
    QCOMPARE(described.contains(QStringLiteral("只读")), readOnly);
    // What was left unread says so.
    QCOMPARE(described.contains(QStringLiteral("未读取")),
             (state == DiagnosticReport::State::Outdated && !digested)
                 || state == DiagnosticReport::State::Untrusted);
}

void TestReport::runningCopyIsInUse()
{
    // Any program runs under the copy's name: here a copy of sleep.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/VXR_APP/");
    const QString copy = ToolInstaller::targetPath(folder, kModel);
    QVERIFY(QDir().mkpath(folder));
    // The contents of sleep differ from the bundled tool, which is why the state below is Outdated
    // although the program runs under the tool's name.
    QVERIFY(writeFile(copy, contentOf(QStringLiteral("/bin/sleep")), 0555));
    QProcess running;
    running.start(copy, {QStringLiteral("30")});
    QVERIFY(running.waitForStarted());
    const DiagnosticReport::Copy found = DiagnosticReport::inspect(folder, kModel);
    running.kill();
    // The process must really have ended before the last check, which expects the same file to be
    // free again.
    running.waitForFinished();
    QCOMPARE(found.state, DiagnosticReport::State::Outdated);
    QVERIFY(found.inUse);
    QVERIFY(DiagnosticReport::describe(found).contains(QStringLiteral("正在使用")));
    QVERIFY(!DiagnosticReport::inspect(folder, kModel).inUse);
}

void TestReport::limitLeavesCopiesUnexamined()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/VXR_APP/");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(ToolInstaller::targetPath(folder, kModel), bundleContent(kModel), 0555));
    const RunningPrograms running;
    StopFlag stopped{true};
    // A timer of 0 has expired as soon as it is made, so the limit is already passed when the
    // inspection starts.
    const DiagnosticReport::Limit pastDeadline{nullptr, QDeadlineTimer(0)};
    const DiagnosticReport::Limit stoppedByCaller{&stopped}; // no deadline
    // The copy is up to date, which only reading it could show. NotExamined therefore proves that
    // the inspection gave up before the digest, for either kind of limit.
    for (const DiagnosticReport::Limit &limit : {pastDeadline, stoppedByCaller}) {
        const DiagnosticReport::Copy found =
            DiagnosticReport::inspect(folder, kModel, running, limit);
        QCOMPARE(found.state, DiagnosticReport::State::NotExamined);
        QVERIFY(found.md5.isEmpty());
        QVERIFY(DiagnosticReport::describe(found).startsWith(QStringLiteral("未检查")));
    }
    // Within the limit the same copy is read.
    QCOMPARE(
        DiagnosticReport::inspect(folder, kModel, running, {nullptr, QDeadlineTimer(60000)}).state,
        DiagnosticReport::State::UpToDate);
}

void TestReport::layCopiesToLeaveUnread()
{
    const QString documents = ToolInstaller::extractionFolder();
    const QString fallback = ToolInstaller::fallbackFolder();
    QVERIFY(QDir().mkpath(documents));
    QVERIFY(QDir().mkpath(fallback));
    QVERIFY(writeFile(ToolInstaller::targetPath(documents, kModel), bundleContent(kModel), 0555));
    // Four bytes, the number that the report's line for this copy is later compared with.
    QVERIFY(writeFile(ToolInstaller::targetPath(documents, QStringLiteral(VXRTUNE_MODEL_2)),
                      "old\n", 0555));
    QVERIFY(writeFile(ToolInstaller::targetPath(fallback, kModel), bundleContent(kModel), 0555));
    // The mode is opened last, and it alone makes the report pass over a copy that would otherwise
    // count as current.
    QVERIFY(chmodPath(fallback, 0777));
}

// Removes both folders whole. The test that expects no copy in the fallback folder depends on
// this.
void TestReport::removeCopies()
{
    removeTree(ToolInstaller::extractionFolder());
    removeTree(ToolInstaller::fallbackFolder());
}

void TestReport::reportNamesWhatItDidNotRead()
{
    layCopiesToLeaveUnread();
    // A failed QVERIFY in the helper returns from the helper only, so the caller has to ask
    // whether it went through, and clears away what was laid out so far.
    if (QTest::currentTestFailed())
        return removeCopies();
    // No time at all: only the copy that needs its digest is left.
    const QString report = DiagnosticReport::build({}, EventLog(), nullptr, 0);
    // The report is plain text by now, so the folders can go before the checks, any of which may
    // end the test.
    removeCopies();

    QVERIFY2(copyLine(report, kModel, 1).startsWith(QStringLiteral("  文档：未检查")),
             qPrintable(report));
    // One copy is counted: the first model's in Documents. The second model's differs in size, and
    // the one in the fallback folder is left out because of its folder and not for want of time.
    QVERIFY2(report.contains(QStringLiteral("报告的时限（0 毫秒）已到：1 个副本未检查。")),
             qPrintable(report));
    // Another size needs no read.
    const QString otherSize = copyLine(report, QStringLiteral(VXRTUNE_MODEL_2), 1);
    QVERIFY2(otherSize.startsWith(QStringLiteral("  文档：已过期，4 字节（")),
             qPrintable(otherSize));
    // The folder another account can change is named, and its copy not read.
    QVERIFY2(report.contains(QStringLiteral("备用文件夹：")
                             + QDir::toNativeSeparators(ToolInstaller::fallbackFolder())
                             + QStringLiteral("（其他帐户可以更改此文件夹")),
             qPrintable(report));
    QCOMPARE(copyLine(report, kModel, 2),
             QStringLiteral("  备用文件夹：未读取：其他帐户可以更改此文件夹"));
}

void TestReport::reportNamesEverything()
{
    // The private home's own Documents and fallback folders.
    const QString documents = ToolInstaller::extractionFolder();
    const QString fallback = ToolInstaller::fallbackFolder();
    QVERIFY(QDir().mkpath(documents));
    QVERIFY(writeFile(ToolInstaller::targetPath(documents, kModel), bundleContent(kModel), 0555));
    const QString outdatedModel = QStringLiteral(VXRTUNE_MODEL_2);
    QVERIFY(writeFile(ToolInstaller::targetPath(documents, outdatedModel), "old\n", 0555));

    const EventLog log(m_dir.path() + QStringLiteral("/names/events.log"));
    // Five more events than the report shows, so that the oldest, 1 to 5, must be missing from it.
    for (int i = 1; i <= 25; ++i)
        QVERIFY(log.append(numbered(i)));
    const QString report =
        DiagnosticReport::build({QStringLiteral("screen-one: 1920 x 1080")}, log);

    for (const QString &expected :
         {QStringLiteral("VXRTUNE 诊断报告"), QStringLiteral(VXRTUNE_VERSION_LABEL),
          QStringLiteral(VXRTUNE_RELEASE_VERSION), QStringLiteral("  screen-one: 1920 x 1080"),
          QDir::toNativeSeparators(documents), QDir::toNativeSeparators(fallback),
          QDir::toNativeSeparators(log.path()), QSysInfo::kernelVersion()})
        QVERIFY2(report.contains(expected),
                 qPrintable(expected + QStringLiteral(" in\n") + report));
    // Each model, with the state of its copy in each folder.
    const QString upToDate = copyLine(report, kModel, 1);
    QVERIFY2(upToDate.startsWith(QStringLiteral("  文档：最新")),
             qPrintable(copyLine(report, kModel, 0) + QLatin1Char('|') + upToDate));
    QVERIFY(upToDate.contains(md5OfFile(ToolInstaller::targetPath(documents, kModel))));
    QVERIFY(copyLine(report, outdatedModel, 1).startsWith(QStringLiteral("  文档：已过期")));
    // No copy of this model was laid out, and its line still has to be there: the report goes
    // through the known models and not through the files it finds.
    QVERIFY(copyLine(report, QStringLiteral(VXRTUNE_MODEL_6), 1)
                .startsWith(QStringLiteral("  文档：不存在")));
    QVERIFY(copyLine(report, kModel, 2).startsWith(QStringLiteral("  备用文件夹：不存在")));
    // Nothing was left for want of time.
    QVERIFY2(!report.contains(QStringLiteral("未检查")), qPrintable(report));
    const QStringList lines = report.split(QLatin1Char('\n'));
    // The newest 20 log lines, last.
    const QStringList events = log.lastLines(100);
    // The report ends with a newline, so splitting it leaves an empty last element; the 20 before
    // it start at size - 21. Of the 25 events mid(5) keeps 6 to 25, in the same order.
    QCOMPARE(lines.mid(lines.size() - 21, 20), events.mid(5));

    removeTree(documents);
}

void TestReport::reportSpeaksEnglish()
{
    // With every note a report can add about copies it did not read.
    layCopiesToLeaveUnread();
    if (QTest::currentTestFailed())
        return removeCopies();
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/QT_English.qm")));
    QCoreApplication::installTranslator(&english);
    const QString report = DiagnosticReport::build({}, EventLog(), nullptr, 0);
    // The translator serves the whole process, and other tests compare with the Chinese source
    // texts, so it is taken out before any check can end this test.
    QCoreApplication::removeTranslator(&english);
    removeCopies();
    for (const QString &expected :
         {QStringLiteral("VXRTUNE diagnostic report"), QStringLiteral("[Launcher]"),
          QStringLiteral("[System]"), QStringLiteral("[Folders]"), QStringLiteral("[Copies]"),
          QStringLiteral("[Language]"), QStringLiteral("[Recent events]"),
          QStringLiteral("not examined"), QStringLiteral("another account can change")})
        QVERIFY2(report.contains(expected),
                 qPrintable(expected + QStringLiteral(" in\n") + report));
    // No Chinese text is left untranslated (the language's own name aside).
    QString rest = report;
    // The report gives the language's name in its own script even in English, so this word is
    // removed before the search for untranslated text.
    rest.remove(QStringLiteral("中文"));
    // The first range takes in Chinese characters and their punctuation, the second full-width
    // forms such as the brackets and colons of the source texts, which are easily left behind in a
    // translation.
    QVERIFY2(!rest.contains(
                 QRegularExpression(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"))),
             qPrintable(report));
}

void TestReport::reportFileNeverWrittenThroughLink()
{
    const QString folder = m_dir.path() + QStringLiteral("/reportfile");
    const QString victim = m_dir.path() + QStringLiteral("/victim.txt");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(victim, "the user's own\n", 0644));
    const QString path = folder + QStringLiteral("/report.txt");
    QVERIFY(QFile::link(victim, path));
    // Saving has to replace the link itself. Had it been opened for writing, the user's file would
    // now hold the report, and the path would still be a link.
    QVERIFY(DiagnosticReport::save(QStringLiteral("报告\n"), path));
    QCOMPARE(contentOf(victim), QByteArray("the user's own\n"));
    QVERIFY(lstatOf(path).isRegular);
    QCOMPARE(lstatOf(path).mode & 0777, 0600);
    QCOMPARE(QString::fromUtf8(contentOf(path)), QStringLiteral("报告\n"));
    // A folder at its place: not written, nothing removed.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkpath(path));
    // Unlike a link, a folder isn't cleared out of the way: saving reports failure and leaves it
    // there.
    QVERIFY(!DiagnosticReport::save(QStringLiteral("x"), path));
    QVERIFY(QFileInfo(path).isDir());
}

void TestReport::gathererBringsReportBack()
{
    const QString file = DiagnosticReport::filePath();
    // A report left by an earlier run must not be there to pass for the one written now.
    QFile::remove(file);
    ReportGatherer gatherer({QStringLiteral("screen-one: 1920 x 1080")});
    QSignalSpy ready(&gatherer, &ReportGatherer::ready);
    // No call starts the gathering; it is enough to make the object. The wait runs the event loop,
    // through which the worker's result reaches this thread.
    QVERIFY(ready.wait(30000));
    const QString text = ready.at(0).at(0).toString();
    QVERIFY2(text.startsWith(QStringLiteral("VXRTUNE 诊断报告\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\n  screen-one: 1920 x 1080\n")));
    // Left in its file by the worker, before it came back.
    QCOMPARE(QString::fromUtf8(contentOf(file)), text);
    // Gives a second signal time to arrive, since the report must be delivered exactly once.
    QTest::qWait(100);
    QCOMPARE(ready.size(), 1);
}

void TestReport::gathererGoneFirstCallsNoOne()
{
    // The owner goes while its report is being gathered: the worker must
    // not reach it, nor anything that was connected through it.
    bool called = false;
    QObject witness;
    auto *gatherer = new ReportGatherer({});
    // The receiver is the witness, which outlives the gatherer. Qt would therefore still deliver a
    // signal sent too late, and the flag would show it.
    connect(gatherer, &ReportGatherer::ready, &witness, [&called] { called = true; });
    // Deleted straight away, without returning to the event loop, so that no result can have been
    // delivered before the owner is gone.
    delete gatherer;
    // Longer than a whole gathering takes here.
    QTest::qWait(1000);
    QVERIFY(!called);
}

VXRTUNE_TEST_MAIN(TestReport)

#include "tst_report.moc"
