#include "core/app/constants.h"
#include "core/launch/installqueue.h"
#include "gui/mainwindow.h"
#include "messagecapture.h"
#include "core/language/setlanguage.h"
#include "core/system/systemerror.h"
#include "testenv.h"
#include "testfiles.h"
#include "core/install/installedtools.h"
#include "core/install/toolinstaller.h"
#include "core/policy/policies.h"
#include "core/report/eventlog.h"
#include "core/language/toolkittranslation.h"
#include "gui/reportdetails.h"
#include "gui/starterrorbox.h"
#include "core/system/fileentry.h"
#include "stallprobe.h"
#include "widgetdriving.h"
#include "vxrtune_facts.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <memory>

#include <signal.h>
#include <sys/stat.h>

// The started tools are the demo tools of the bundle: with VXR_DEMO_REPORT
// set they append one JSON line per start to that file, and with
// VXR_DEMO_QUIT set they end right after it.

Q_DECLARE_METATYPE(SystemError::Step)
Q_DECLARE_METATYPE(SystemError::Domain)

namespace {

constexpr int kStartTimeoutMs = 15000;

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The error box runs its own event loop inside the deferred start, so the
// test cannot look at it from its own code: this watcher polls for it from a
// timer, notes what it shows and closes it. With waitForLabel it leaves the
// box open until the waiting label has gone (bounded).
class BoxWatcher : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        QWidget *parent = nullptr;
        bool labelHiddenWhileOpen = false;
        QString reason; // the informative text: why, and where
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString buttonText;
        QString details; // under "Show Details..."
    };

    BoxWatcher(QLabel *label, bool waitForLabel)
        : m_label(label)
        , m_waitForLabel(waitForLabel)
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::poll);
        m_timer.start(20);
        qApp->installEventFilter(this);
    }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }

    QList<Seen> seen;
    // Whether the waiting label was up at the moment each box was shown.
    QList<bool> labelVisibleAtShow;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            labelVisibleAtShow.append(m_label && m_label->isVisible());
        return false;
    }

private:
    void poll()
    {
        for (QMessageBox *box : visibleMessageBoxes()) {
            if (!m_openSince.isValid())
                m_openSince.start();
            const bool labelHidden = m_label && m_label->isHidden();
            if (m_waitForLabel && !labelHidden && !m_openSince.hasExpired(10000))
                return;
            // The report comes into the details from its worker.
            if (box->detailedText() == ReportDetails::pendingText()
                && !m_openSince.hasExpired(10000))
                return;
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            seen.append({box->windowTitle(), box->text(), box->parentWidget(), labelHidden,
                         box->informativeText(), box->icon(), ok ? ok->text() : QString(),
                         box->detailedText()});
            m_openSince.invalidate();
            pressOk(box);
            return;
        }
    }

    QTimer m_timer;
    QPointer<QLabel> m_label;
    bool m_waitForLabel;
    QElapsedTimer m_openSince;
};

// Watches a failed start's box from the window's own loop: when the window
// learned of the failure (its label went), when the box showed and when its
// details held the report; closes the box then, or as soon as it shows.
class ReportTiming : public QObject
{
public:
    ReportTiming(QLabel *label, bool closeAtOnce)
        : m_label(label)
        , m_closeAtOnce(closeAtOnce)
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~ReportTiming() override { qApp->removeEventFilter(this); }

    qint64 failedAt = -1;
    qint64 shownAt = -1;
    qint64 filledAt = -1;
    QString detailsAtShow;
    QString details;

    bool closed() const { return shownAt >= 0 && !m_box; }

    // From the probe's ticks: the details filled in are read, and the box closed.
    void look()
    {
        // A box to be closed at once may still get its report first, on a
        // slow machine: only what comes after the close counts then.
        if (m_closeAtOnce || !m_box || filledAt >= 0
            || m_box->detailedText() == ReportDetails::pendingText())
            return;
        filledAt = m_clock.elapsed();
        details = m_box->detailedText();
        pressOk(m_box);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == m_label && failedAt < 0)
            failedAt = m_clock.elapsed();
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (event->type() == QEvent::Show && box && !m_box) {
            shownAt = m_clock.elapsed();
            detailsAtShow = box->detailedText();
            m_box = box;
            if (m_closeAtOnce)
                QTimer::singleShot(0, box, [box] { pressOk(box); });
        }
        return false;
    }

private:
    QPointer<QLabel> m_label;
    const bool m_closeAtOnce;
    QPointer<QMessageBox> m_box;
    QElapsedTimer m_clock;
};

} // namespace

class TestLaunch : public QObject
{
    Q_OBJECT

public:
    enum class Failure { FileAsFolder, DocumentsIsFile };
    Q_ENUM(Failure)
    enum class English { Never, BeforeClick, AfterClick };
    Q_ENUM(English)
    enum class Before { Nothing, UpToDate, UpToDateNotStartable, Fifo };
    Q_ENUM(Before)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void clickStartsTool_data();
    void clickStartsTool();
    void failedStartShowsErrorBox_data();
    void failedStartShowsErrorBox();
    void waitTimerHidesLabelWhileBoxOpen();
    void boxComesBeforeItsReport_data();
    void boxComesBeforeItsReport();
    void clicksWithinDelay_data();
    void clicksWithinDelay();
    void doubleClickIsOneStart();
    void windowGoneBeforeStart();
    void closeDuringFileWork();
    void slotWithoutButtonSender_data();
    void slotWithoutButtonSender();
    void labelStaysWhileToolStarts();
    void endedToolFreesItsModel();
    void refusalsNamed_data();
    void refusalsNamed();
    void documentsRefusedUsesFallback_data();
    void documentsRefusedUsesFallback();
    void runRefusedUsesInstalledTools_data();
    void runRefusedUsesInstalledTools();
    void useInstalledToolsPolicy_data();
    void useInstalledToolsPolicy();

private:
    QString home() const { return QDir::homePath(); }
    QString reportPath() const { return home() + QStringLiteral("/started.jsonl"); }
    QString userDirsFile() const { return home() + QStringLiteral("/.config/user-dirs.dirs"); }
    QList<Report> reports() const { return readReports(reportPath()); }
    void removeHomeFiles();
    void newWindow();
    QPushButton *button(const QString &model) const;
    QLabel *waitingLabel() const;
    QWidget *openBox() const;
    void controlLaunch(const QString &model);
    void waitForFileWork();
    QString fallbackFolder() const { return home() + QStringLiteral("/.local/share/VXR_APP"); }
    // Clicks the model and returns the error box's informative text (empty:
    // no box came, the tool was started).
    QString clickForBox(const QString &model);
    // "The executable's folder" of these tests, and the tool set up in its
    // tools folder as the row says; the folder's entries and modes before
    // the click, to show that nothing was written there.
    QString installation() const { return home() + QStringLiteral("/installation"); }
    QString installedTool(const QString &model) const
    {
        return installation() + QStringLiteral("/tools/") + model + QStringLiteral(".exe");
    }
    void setUpInstalledTool(const QString &model, const QString &tools);
    QString installedSnapshot(const QString &model) const;
    // The event log's newest line, once it names a place.
    QJsonObject lastEvent() const;

    std::unique_ptr<MainWindow> m_window;
    QList<qint64> m_pids;
};

void TestLaunch::initTestCase()
{
    // Never the real user's files.
    QVERIFY(home().startsWith(QDir::tempPath()));
    qputenv("VXR_DEMO_REPORT", QFile::encodeName(reportPath()));
    qputenv("VXR_DEMO_QUIT", "1");
}

void TestLaunch::removeHomeFiles()
{
    for (const QString &name :
         {QStringLiteral("Documents"), QStringLiteral("My Docs 文档"),
          QStringLiteral(".local/share/VXR_APP"), QStringLiteral(".local/share/VXRTUNE"),
          QStringLiteral("installation")}) {
        const QString path = home() + QLatin1Char('/') + name;
        removeTree(path);
    }
    QFile::remove(userDirsFile());
    QFile::remove(reportPath());
}

void TestLaunch::newWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestLaunch::init()
{
    removeHomeFiles();
    InstalledTools::setInstallationFolder(installation());
    newWindow();
    QVERIFY(waitingLabel());
    QVERIFY(waitingLabel()->isHidden());
}

void TestLaunch::cleanup()
{
    // Every tool started reported its process id; wait until each has ended
    // (it quits at once) and end any that has not.
    for (const Report &report : reports())
        m_pids.append(report.pid);
    for (qint64 pid : qAsConst(m_pids)) {
        QElapsedTimer waited;
        waited.start();
        while (!processGone(pid) && !waited.hasExpired(5000))
            QTest::qWait(20);
        if (!processGone(pid)) {
            ::kill(pid_t(pid), SIGKILL);
            QFAIL(qPrintable(QStringLiteral("tool %1 did not end by itself").arg(pid)));
        }
    }
    m_pids.clear();

    m_window.reset();
    SystemSteps::setRefusal({});
    Policies::setInForce({});
    InstalledTools::setInstallationFolder(QString());
    if (SetLanguage::instance()->currentLanguage() == 1)
        SetLanguage::instance()->setLanguage(2);
    removeHomeFiles();
}

QPushButton *TestLaunch::button(const QString &model) const
{
    return modelButton(m_window.get(), model);
}

QLabel *TestLaunch::waitingLabel() const
{
    return m_window->findChild<QLabel *>(QStringLiteral("label_waiting"));
}

QWidget *TestLaunch::openBox() const
{
    return visibleMessageBoxes().value(0);
}

// The click hands its file work to a worker; this waits until all of it
// has been reported back (its starts are then 300 ms away).
void TestLaunch::waitForFileWork()
{
    auto *installs = m_window->findChild<InstallQueue *>();
    QVERIFY(installs);
    QTRY_COMPARE_WITH_TIMEOUT(installs->pending(), 0, kStartTimeoutMs);
}

// A click that must start its tool: shows that starting works at this point,
// so that an empty report before it means nothing was started.
void TestLaunch::controlLaunch(const QString &model)
{
    newWindow();
    const int before = reports().size();
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), before + 1, kStartTimeoutMs);
    QCOMPARE(reports().constLast().model, model);
}

void TestLaunch::clickStartsTool_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("documentsDir"); // below HOME; empty: the default
    QTest::addColumn<Before>("before");        // what is at the copy's place

    for (const QString &model : g_ModelList)
        QTest::newRow(qPrintable(model)) << model << QString() << Before::Nothing;
    QTest::newRow(VXRTUNE_MODEL_4 ", copy up to date")
        << QStringLiteral(VXRTUNE_MODEL_4) << QString() << Before::UpToDate;
    // Earlier launchers left read-only copies without execute bits: a fresh
    // copy takes their place (the launcher changes no file's rights).
    QTest::newRow(VXRTUNE_MODEL_4 ", copy up to date but 0444")
        << QStringLiteral(VXRTUNE_MODEL_4) << QString() << Before::UpToDateNotStartable;
    QTest::newRow(VXRTUNE_MODEL_2 ", a FIFO at the copy's place")
        << QStringLiteral(VXRTUNE_MODEL_2) << QString() << Before::Fifo;
    QTest::newRow(VXRTUNE_MODEL_1 ", Documents with spaces and non-ASCII")
        << QStringLiteral(VXRTUNE_MODEL_1) << QStringLiteral("My Docs 文档") << Before::Nothing;
}

void TestLaunch::clickStartsTool()
{
    QFETCH(QString, model);
    QFETCH(QString, documentsDir);
    QFETCH(Before, before);

    QString documents = home() + QStringLiteral("/Documents");
    if (!documentsDir.isEmpty()) {
        QFile dirs(userDirsFile());
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/" + documentsDir.toUtf8() + "\"\n");
        dirs.close();
        documents = home() + QLatin1Char('/') + documentsDir;
    }
    const QString exePath =
        documents + QStringLiteral("/VXR_APP/") + model + QStringLiteral(".exe");
    QCOMPARE(ToolInstaller::targetPath(ToolInstaller::extractionFolder(), model), exePath);

    ino_t inodeBefore = 0;
    if (before != Before::Nothing) {
        ToolInstaller::ensureFolder(ToolInstaller::extractionFolder());
        if (before == Before::Fifo) {
            QCOMPARE(::mkfifo(QFile::encodeName(exePath).constData(), 0644), 0);
        } else {
            QCOMPARE(ToolInstaller::bringUpToDate(ToolInstaller::bundlePath(model), exePath),
                     ToolInstaller::Outcome::Copied);
            if (before == Before::UpToDateNotStartable)
                QVERIFY(chmodPath(exePath, 0444));
        }
        inodeBefore = lstatOf(exePath).inode;
    }

    // The start runs off the window's thread: creating a process blocks its
    // caller, and the window goes on drawing and taking input meanwhile.
    std::atomic<QThread *> startThread{nullptr};
    SystemSteps::setRefusal([&](SystemError::Step step, const QString &) {
        if (step == SystemError::Step::Start)
            startThread = QThread::currentThread();
        return 0;
    });

    QPushButton *modelButton = button(model);
    QVERIFY(modelButton);
    PaintCounter labelPaints(waitingLabel());
    QStringList messages;
    {
        MessageCapture capture;
        QTest::mouseClick(modelButton, Qt::LeftButton);
        // The waiting label is on screen before the file work has begun:
        // it was drawn within the click itself.
        QVERIFY(waitingLabel()->isVisible());
        QVERIFY(labelPaints.count > 0);
        waitForFileWork();
        messages = capture.debugMessages();
    }

    QCOMPARE(messages, before != Before::Nothing
                           ? QStringList()
                           : QStringList{MessageCapture::folderCreatedLine(true)});
    QCOMPARE(lstatOf(exePath).mode, 0555);
    QCOMPARE(contentOf(exePath), contentOf(ToolInstaller::bundlePath(model)));
    // An identical copy with the launcher's rights is kept as it is; one
    // with other rights is replaced.
    if (before == Before::UpToDate)
        QCOMPARE(lstatOf(exePath).inode, inodeBefore);
    if (before == Before::UpToDateNotStartable)
        QVERIFY(lstatOf(exePath).inode != inodeBefore);
    QVERIFY(!QFileInfo::exists(reportPath()));

    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 1, kStartTimeoutMs);
    const Report report = reports().constFirst();
    QCOMPARE(report.model, model);
    QCOMPARE(report.args, QStringList{exePath});
    QCOMPARE(report.program, QFileInfo(exePath).canonicalFilePath());
    QVERIFY(!openBox());
    QVERIFY(startThread.load());
    QVERIFY(startThread.load() != m_window->thread());
    SystemSteps::setRefusal({});
}

void TestLaunch::failedStartShowsErrorBox_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("model");
    QTest::addColumn<English>("english");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason"); // %1: the path of the file in the way
    QTest::addColumn<QString>("okText");

    const QString fileInPlaceZh = QStringLiteral("无法创建文件夹：该位置已有一个文件。\n路径：%1");
    const QString fileInPlaceEn =
        QStringLiteral("The folder could not be created: a file is in its place.\nPath: %1");
    QTest::newRow("file named VXR_APP")
        << Failure::FileAsFolder << QStringLiteral(VXRTUNE_MODEL_1) << English::Never
        << QStringList() << QStringLiteral("错误") << QStringLiteral(VXRTUNE_MODEL_1 " 运行失败")
        << fileInPlaceZh << QStringLiteral("确定");
    QTest::newRow("file named VXR_APP, English")
        << Failure::FileAsFolder << QStringLiteral(VXRTUNE_MODEL_1) << English::BeforeClick
        << QStringList() << QStringLiteral("Error") << QStringLiteral(VXRTUNE_MODEL_1 " Run failed")
        << fileInPlaceEn << QStringLiteral("OK");
    // The texts are looked up when the box is shown.
    QTest::newRow("English chosen between click and start")
        << Failure::FileAsFolder << QStringLiteral(VXRTUNE_MODEL_5) << English::AfterClick
        << QStringList() << QStringLiteral("Error") << QStringLiteral(VXRTUNE_MODEL_5 " Run failed")
        << fileInPlaceEn << QStringLiteral("OK");
    // The file in the way is the Documents folder itself: that is the path named.
    QTest::newRow("folder cannot be created")
        << Failure::DocumentsIsFile << QStringLiteral(VXRTUNE_MODEL_6) << English::Never
        << QStringList{MessageCapture::folderCreatedLine(false)} << QStringLiteral("错误")
        << QStringLiteral(VXRTUNE_MODEL_6 " 运行失败") << fileInPlaceZh << QStringLiteral("确定");
}

void TestLaunch::failedStartShowsErrorBox()
{
    QFETCH(Failure, failure);
    QFETCH(QString, model);
    QFETCH(English, english);
    QFETCH(QStringList, messages);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(QString, okText);
    // As main() does: the toolkit's own texts follow the interface's language.
    ToolkitTranslation toolkitTexts;
    QVERIFY(toolkitTexts.isLoaded());

    const QString documents = home() + QStringLiteral("/Documents");
    const QString squatter =
        failure == Failure::FileAsFolder ? documents + QStringLiteral("/VXR_APP") : documents;
    QVERIFY(QDir().mkpath(QFileInfo(squatter).path()));
    {
        QFile file(squatter);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder\n");
    }

    if (english == English::BeforeClick) {
        SetLanguage::instance()->setLanguage(1);
        QCOMPARE(SetLanguage::instance()->currentLanguage(), 1);
    }

    BoxWatcher watcher(waitingLabel(), false);
    QStringList written;
    {
        MessageCapture capture;
        QTest::mouseClick(button(model), Qt::LeftButton);
        waitForFileWork();
        written = capture.debugMessages();
    }
    QCOMPARE(written, messages);
    QVERIFY(waitingLabel()->isVisible());
    if (english == English::AfterClick)
        SetLanguage::instance()->setLanguage(1);

    QTRY_COMPARE_WITH_TIMEOUT(watcher.seen.size(), 1, kStartTimeoutMs);
    QCOMPARE(watcher.seen.at(0).title, title);
    QCOMPARE(watcher.seen.at(0).text, text);
    QCOMPARE(watcher.seen.at(0).parent, m_window.get());
    QCOMPARE(watcher.seen.at(0).reason, reason.arg(QDir::toNativeSeparators(squatter)));
    QCOMPARE(watcher.seen.at(0).icon, QMessageBox::Critical);
    QCOMPARE(watcher.seen.at(0).buttonText, okText);
    // The details hold the diagnostic report, in the box's language, its
    // last line the event of this very click.
    const QString details = watcher.seen.at(0).details;
    QVERIFY2(details.startsWith(okText == QLatin1String("OK")
                                    ? QStringLiteral("VXRTUNE diagnostic report\n")
                                    : QStringLiteral("VXRTUNE 诊断报告\n")),
             qPrintable(details));
    const QString lastEvent = details.trimmed().section(QLatin1Char('\n'), -1);
    QVERIFY2(lastEvent.contains(QStringLiteral("\"model\":\"") + model + QLatin1Char('"'))
                 && lastEvent.contains(QStringLiteral("\"cause\":\"folder-is-file\"")),
             qPrintable(lastEvent));
    // The label goes before the box shows, not behind it.
    QCOMPARE(watcher.labelVisibleAtShow, QList<bool>{false});
    QVERIFY(waitingLabel()->isHidden());
    QVERIFY(!openBox());
    QCOMPARE(contentOf(squatter), QByteArray("not a folder\n"));
    QVERIFY(!QFileInfo::exists(reportPath()));
}

void TestLaunch::waitTimerHidesLabelWhileBoxOpen()
{
    const QString documents = home() + QStringLiteral("/Documents");
    QVERIFY(QDir().mkpath(documents));
    {
        QFile file(documents + QStringLiteral("/VXR_APP"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    BoxWatcher watcher(waitingLabel(), true);
    QTest::mouseClick(button(QStringLiteral(VXRTUNE_MODEL_2)), Qt::LeftButton);
    QVERIFY(waitingLabel()->isVisible());

    // The watcher keeps the box open until the label goes (3 s after the
    // start attempt) and gives up after 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.seen.size(), 1, 20000);
    QCOMPARE(watcher.seen.at(0).text, QStringLiteral(VXRTUNE_MODEL_2 " 运行失败"));
    QCOMPARE(watcher.labelVisibleAtShow, QList<bool>{false});
    QVERIFY(watcher.seen.at(0).labelHiddenWhileOpen);
    QVERIFY(waitingLabel()->isHidden());
}

void TestLaunch::boxComesBeforeItsReport_data()
{
    QTest::addColumn<bool>("closeAtOnce");
    QTest::newRow("report filled in") << false;
    QTest::newRow("box closed while gathering") << true;
}

void TestLaunch::boxComesBeforeItsReport()
{
    QFETCH(bool, closeAtOnce);
    // Eleven 1 GB files where the report looks for copies (holes: no disk),
    // as another account that can write a shared Documents might leave them.
    const QString model = QStringLiteral(VXRTUNE_MODEL_3);
    QVERIFY(QDir().mkpath(ToolInstaller::extractionFolder()));
    QVERIFY(QDir().mkpath(ToolInstaller::fallbackFolder()));
    const QStringList places = otherCopyPlaces(model);
    QCOMPARE(places.size(), 11);
    constexpr qint64 kSize = qint64(1) << 30;
    for (const QString &place : places)
        QVERIFY(writeSparse(place, kSize));
    SystemSteps::setRefusal([](SystemError::Step at, const QString &) {
        return at == SystemError::Step::Start ? EACCES : 0;
    });

    ReportTiming timing(waitingLabel(), closeAtOnce);
    StallProbe probe(5);
    probe.onTick = [&timing] { timing.look(); };
    probe.start();
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(timing.closed(), 2 * kStartTimeoutMs);
    probe.stop();
    SystemSteps::setRefusal({});

    // The box waits for no digest: it comes as soon as the start failed,
    // and the window answers all along. Generous bounds: the report, read
    // on the window's thread, took seconds here.
    QVERIFY(timing.failedAt >= 0);
    QCOMPARE(timing.detailsAtShow, ReportDetails::pendingText());
    QVERIFY2(timing.shownAt - timing.failedAt < 1000,
             qPrintable(QStringLiteral("the box came %1 ms after the failure")
                            .arg(timing.shownAt - timing.failedAt)));
    QVERIFY2(probe.worstMs() < 500,
             qPrintable(QStringLiteral("the window stalled %1 ms").arg(probe.worstMs())));
    if (closeAtOnce) {
        // A report that comes after its box must reach nothing (a closed
        // box's memory is gone: the sanitizers' run shows a touch) and
        // bring up nothing.
        QTest::qWait(1000);
        QVERIFY(!openBox());
        return;
    }
    // Each large file is told by its size, unread.
    QCOMPARE(timing.details.count(QStringLiteral("已过期，%1 字节（").arg(kSize)), 11);
}

void TestLaunch::clicksWithinDelay_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("started");

    QTest::newRow("two models") << QStringList{QStringLiteral(VXRTUNE_MODEL_1),
                                               QStringLiteral(VXRTUNE_MODEL_2)}
                                << QStringList{QStringLiteral(VXRTUNE_MODEL_1),
                                               QStringLiteral(VXRTUNE_MODEL_2)};
    // Two clicked signals on one button before its start: one start.
    QTest::newRow("twice on one") << QStringList{QStringLiteral(VXRTUNE_MODEL_4),
                                                 QStringLiteral(VXRTUNE_MODEL_4)}
                                  << QStringList{QStringLiteral(VXRTUNE_MODEL_4)};
    QTest::newRow("three models") << QStringList{QStringLiteral(VXRTUNE_MODEL_6),
                                                 QStringLiteral(VXRTUNE_MODEL_5),
                                                 QStringLiteral(VXRTUNE_MODEL_3)}
                                  << QStringList{QStringLiteral(VXRTUNE_MODEL_6),
                                                 QStringLiteral(VXRTUNE_MODEL_5),
                                                 QStringLiteral(VXRTUNE_MODEL_3)};
}

void TestLaunch::clicksWithinDelay()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, started);

    // All clicks are handled before the event loop runs again, so every
    // start is still pending when the next click comes. Each click starts
    // its own model.
    for (const QString &model : clicks)
        QTest::mouseClick(button(model), Qt::LeftButton);
    waitForFileWork();
    QVERIFY(!QFileInfo::exists(reportPath()));
    const QString folder = ToolInstaller::extractionFolder();
    for (const QString &model : clicks)
        QCOMPARE(lstatOf(folder + model + QStringLiteral(".exe")).mode, 0555);

    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), started.size(), kStartTimeoutMs);
    // Nothing more is coming.
    QTest::qWait(1000);
    QStringList models;
    for (const Report &report : reports()) {
        models.append(report.model);
        QCOMPARE(report.args, QStringList{folder + report.model + QStringLiteral(".exe")});
    }
    // The tools start in click order, but each writes its report when the
    // system has run it, in any order.
    models.sort();
    started.sort();
    QCOMPARE(models, started);
    QTRY_VERIFY_WITH_TIMEOUT(waitingLabel()->isHidden(), kStartTimeoutMs);
}

void TestLaunch::doubleClickIsOneStart()
{
    const QString model = QStringLiteral(VXRTUNE_MODEL_5);
    // Press, release, double-click press, release, as the window system
    // delivers a double click: two clicked signals.
    QSignalSpy clicked(button(model), &QPushButton::clicked);
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTest::mouseDClick(button(model), Qt::LeftButton);
    QTest::mouseRelease(button(model), Qt::LeftButton);
    QCOMPARE(clicked.count(), 2);

    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 1, kStartTimeoutMs);
    QTest::qWait(1000);
    QCOMPARE(reports().size(), 1);

    // A deliberate click once the tool is up starts another instance.
    QTRY_VERIFY_WITH_TIMEOUT(waitingLabel()->isHidden(), kStartTimeoutMs);
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 2, kStartTimeoutMs);
    QCOMPARE(reports().at(1).model, model);
}

void TestLaunch::windowGoneBeforeStart()
{
    const QString model = QStringLiteral(VXRTUNE_MODEL_3);
    QTest::mouseClick(button(model), Qt::LeftButton);
    // The window goes at once, most likely while its file work runs: the
    // work ends (or stops, its temporary file gone), the tool never starts.
    m_window.reset();

    const QString folder = ToolInstaller::extractionFolder();
    const QString exePath = folder + model + QStringLiteral(".exe");
    const Lstat copy = lstatOf(exePath);
    if (copy.exists) {
        QCOMPARE(copy.mode, 0555);
        QCOMPARE(contentOf(exePath), contentOf(ToolInstaller::bundlePath(model)));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
             copy.exists ? QStringList{model + QStringLiteral(".exe")} : QStringList());
    // Well past the 300 ms at which the start would have been due.
    QTest::qWait(1000);
    QVERIFY(!QFileInfo::exists(reportPath()));

    controlLaunch(model);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reports().size(), 1);
}

void TestLaunch::closeDuringFileWork()
{
    // Another launcher holds the lock, so the click's work waits for it.
    const QString folder = ToolInstaller::extractionFolder();
    QVERIFY(QDir().mkpath(folder));
    QLockFile other(folder + QStringLiteral(".vxrtune.lock"));
    QVERIFY(other.tryLock(0));

    QTest::mouseClick(button(QStringLiteral(VXRTUNE_MODEL_1)), Qt::LeftButton);
    auto *installs = m_window->findChild<InstallQueue *>();
    QVERIFY(installs);
    // The window goes on meanwhile: it takes another click and repaints.
    QTest::mouseClick(button(QStringLiteral(VXRTUNE_MODEL_2)), Qt::LeftButton);
    PaintCounter labelPaints(waitingLabel());
    waitingLabel()->update();
    QTRY_VERIFY(labelPaints.count > 0);
    QCOMPARE(installs->pending(), 2);
    QVERIFY(waitingLabel()->isVisible());

    // The close button ends the event loop and the window goes: the wait
    // for the lock is abandoned, nothing is written and nothing starts.
    m_window.reset();
    QVERIFY(other.isLocked());
    other.unlock();
    QTest::qWait(1000);
    QVERIFY(!QFileInfo::exists(reportPath()));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                    | QDir::NoDotAndDotDot),
             QStringList());

    controlLaunch(QStringLiteral(VXRTUNE_MODEL_1));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reports().size(), 1);
}

void TestLaunch::slotWithoutButtonSender_data()
{
    QTest::addColumn<bool>("viaAction");

    QTest::newRow("no sender") << false;
    QTest::newRow("an action as sender") << true;
}

void TestLaunch::slotWithoutButtonSender()
{
    QFETCH(bool, viaAction);

    BoxWatcher watcher(waitingLabel(), false);
    QStringList written;
    {
        MessageCapture capture;
        if (viaAction) {
            QAction action(QStringLiteral(VXRTUNE_MODEL_1), nullptr);
            QVERIFY(QObject::connect(&action, SIGNAL(triggered()), m_window.get(),
                                     SLOT(Slot_APP_Btn_Clicked())));
            action.trigger();
        } else {
            QVERIFY(QMetaObject::invokeMethod(m_window.get(), "Slot_APP_Btn_Clicked"));
        }
        written = capture.debugMessages();
    }
    QCOMPARE(written, QStringList());
    QVERIFY(waitingLabel()->isHidden());
    QVERIFY(!QFileInfo::exists(home() + QStringLiteral("/Documents")));

    QTest::qWait(1000);
    QVERIFY(watcher.seen.isEmpty());
    QVERIFY(waitingLabel()->isHidden());
    QVERIFY(!QFileInfo::exists(reportPath()));

    controlLaunch(QStringLiteral(VXRTUNE_MODEL_1));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reports().size(), 1);
}

QString TestLaunch::clickForBox(const QString &model)
{
    BoxWatcher watcher(waitingLabel(), false);
    const int before = reports().size();
    QTest::mouseClick(button(model), Qt::LeftButton);
    waitForFileWork();
    // A box comes 300 ms after the file work, or a start instead.
    QElapsedTimer waited;
    waited.start();
    while (watcher.seen.isEmpty() && reports().size() == before
           && !waited.hasExpired(kStartTimeoutMs))
        QTest::qWait(20);
    // The label of a start stays a while: the next click must not be ignored.
    while (!waitingLabel()->isHidden() && !waited.hasExpired(2 * kStartTimeoutMs))
        QTest::qWait(20);
    return watcher.seen.isEmpty() ? QString() : watcher.seen.first().reason;
}

void TestLaunch::labelStaysWhileToolStarts()
{
    // The launcher cannot see a tool's window here, so while the tool runs
    // the label stays the full 3 s after the start; a model on its way
    // takes no second click. These tools keep running until ended here.
    qunsetenv("VXR_DEMO_QUIT");
    const auto endTools = qScopeGuard([this] {
        qputenv("VXR_DEMO_QUIT", "1");
        for (const Report &report : reports())
            ::kill(pid_t(report.pid), SIGTERM);
    });
    const QString model = QStringLiteral(VXRTUNE_MODEL_4);
    QElapsedTimer sinceClick;
    sinceClick.start();
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 1, kStartTimeoutMs);
    if (sinceClick.hasExpired(2500))
        QSKIP("the machine is too slow to click within the tool's start");
    QVERIFY(waitingLabel()->isVisible());
    QTest::mouseClick(button(model), Qt::LeftButton);
    // Another model stays clickable meanwhile.
    QTest::mouseClick(button(QStringLiteral(VXRTUNE_MODEL_1)), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 2, kStartTimeoutMs);
    QCOMPARE(reports().at(1).model, QStringLiteral(VXRTUNE_MODEL_1));
    QTRY_VERIFY_WITH_TIMEOUT(waitingLabel()->isHidden(), kStartTimeoutMs);
    QCOMPARE(reports().size(), 2);
    QVERIFY(sinceClick.hasExpired(3000));
    // Once it has gone, a click starts the model again.
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 3, kStartTimeoutMs);
    QCOMPARE(reports().at(2).model, model);
}

void TestLaunch::endedToolFreesItsModel()
{
    // A tool that ends before it shows a window (closed at once, crashed)
    // holds its model no longer: the label goes, and the next click on it
    // starts it again well within the 3 s a running tool has.
    const QString model = QStringLiteral(VXRTUNE_MODEL_2);
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 1, kStartTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(reports().constFirst().pid), kStartTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(waitingLabel()->isHidden(), 2000);
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 2, kStartTimeoutMs);
    QCOMPARE(reports().at(1).model, model);
}

void TestLaunch::refusalsNamed_data()
{
    using Step = SystemError::Step;
    using Domain = SystemError::Domain;
    QTest::addColumn<Step>("step");
    QTest::addColumn<Domain>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("oldCopy"); // a copy that differs from the bundle entry is there
    QTest::addColumn<QString>("zh");
    QTest::addColumn<QString>("en");

    const QString ransomwareZh = QStringLiteral(
        "无法写入程序副本：Windows 安全中心的“受控文件夹访问”（勒索软件防护）阻止了写入。"
        "请在“病毒和威胁防护 > 勒索软件防护 > 允许应用通过受控文件夹访问”中添加 VXRTUNE。");
    const QString ransomwareEn = QStringLiteral(
        "The copy could not be written: Controlled folder access (ransomware protection) in Windows "
        "Security blocked it. Add VXRTUNE under Virus & threat protection > Ransomware protection > "
        "Allow an app through Controlled folder access.");
    const QString antivirusZh = QStringLiteral(
        "无法启动程序：防病毒软件阻止或隔离了该文件。请在防病毒软件中恢复该文件并允许 VXRTUNE，然后重试。");
    const QString antivirusEn = QStringLiteral(
        "The tool could not be started: antivirus software blocked or quarantined the file. Restore "
        "the file in the antivirus software, allow VXRTUNE, and try again.");
    const QString policyZh = QStringLiteral(
        "无法启动程序：系统策略（公司策略或智能应用控制）不允许运行它。请联系管理员。");
    const QString policyEn = QStringLiteral(
        "The tool could not be started: a system policy (company policy or Smart App Control) does "
        "not allow it to run. Ask your administrator.");
    const QString inUseZh = QStringLiteral("无法更新程序副本：" VXRTUNE_MODEL_4
                                           " 正在运行。请先关闭 " VXRTUNE_MODEL_4 "，然后重试。");
    const QString inUseEn =
        QStringLiteral("The copy could not be updated: " VXRTUNE_MODEL_4
                       " is running. Close " VXRTUNE_MODEL_4 " first, then try again.");
    const QString cloudZh = QStringLiteral(
        "无法使用文件夹：它位于云同步文件夹中，而同步程序未运行。请启动同步程序（例如 OneDrive）后重试。");
    const QString cloudEn = QStringLiteral(
        "The folder cannot be used: it is in a cloud folder whose sync program is not running. Start "
        "the sync program (OneDrive, for example) and try again.");
    const QString shareZh =
        QStringLiteral("无法使用文件夹：它所在的网络位置无法访问。请检查网络连接后重试。");
    const QString shareEn = QStringLiteral(
        "The folder cannot be used: its network location cannot be reached. Check the network "
        "connection and try again.");
    const QString fullZh = QStringLiteral("无法写入程序副本：磁盘空间不足。");
    const QString fullEn = QStringLiteral("The copy could not be written: the disk is full.");
    const QString deniedZh = QStringLiteral("无法写入程序副本：没有权限。");
    const QString deniedEn = QStringLiteral("The copy could not be written: no permission.");
    const QString folderDeniedZh = QStringLiteral("无法创建文件夹：没有权限。");
    const QString folderDeniedEn =
        QStringLiteral("The folder could not be created: no permission.");
    const QString readOnlyZh =
        QStringLiteral("无法写入程序副本：磁盘为只读。请取消磁盘的写保护后重试。");
    const QString readOnlyEn = QStringLiteral(
        "The copy could not be written: the disk is read-only. Remove its write protection and try again.");
    const QString damagedZh =
        QStringLiteral("无法启动程序：文件已损坏或与此系统不兼容。请重新安装 VXRTUNE。");
    const QString damagedEn = QStringLiteral(
        "The tool could not be started: the file is damaged or not made for this system. Reinstall VXRTUNE.");

    struct Row
    {
        const char *name;
        Step step;
        Domain domain;
        int code;
        bool oldCopy;
        QString zh, en;
    };
    const Domain win = Domain::Windows;
    const Domain posix = Domain::Posix;
    const Row rows[] = {
        // Windows' codes, as its calls report them.
        {"2 on the temporary file: ransomware protection", Step::TempFile, win, 2, false,
         ransomwareZh, ransomwareEn},
        {"3 on the folder: ransomware protection", Step::Folder, win, 3, false, ransomwareZh,
         ransomwareEn},
        {"225 on the start: antivirus", Step::Start, win, 225, false, antivirusZh, antivirusEn},
        {"226 on the start: antivirus", Step::Start, win, 226, false, antivirusZh, antivirusEn},
        {"1260 on the start: policy", Step::Start, win, 1260, false, policyZh, policyEn},
        {"4551 on the start: policy", Step::Start, win, 4551, false, policyZh, policyEn},
        {"5 on the replace of a copy: in use", Step::Replace, win, 5, true, inUseZh, inUseEn},
        {"32 on the replace of a copy: in use", Step::Replace, win, 32, true, inUseZh, inUseEn},
        {"5 on a first copy's name: no permission", Step::Replace, win, 5, false, deniedZh,
         deniedEn},
        {"362 on the temporary file: cloud folder", Step::TempFile, win, 362, false, cloudZh,
         cloudEn},
        {"53 on the folder: share offline", Step::Folder, win, 53, false, shareZh, shareEn},
        {"67 on the temporary file: share offline", Step::TempFile, win, 67, false, shareZh,
         shareEn},
        {"112 on the write: disk full", Step::Write, win, 112, false, fullZh, fullEn},
        {"5 on the temporary file: no permission", Step::TempFile, win, 5, false, deniedZh,
         deniedEn},
        {"5 on the folder: no permission", Step::Folder, win, 5, false, folderDeniedZh,
         folderDeniedEn},
        {"19 on the write: write-protected", Step::Write, win, 19, false, readOnlyZh, readOnlyEn},
        {"193 on the start: damaged", Step::Start, win, 193, false, damagedZh, damagedEn},
        {"216 on the start: damaged", Step::Start, win, 216, false, damagedZh, damagedEn},
        // errno, as POSIX calls report it: the replace of an old copy is
        // refused in a folder without write permission, for another user's
        // copy in a sticky folder, on a read-only mount.
        {"EACCES on the replace: no permission", Step::Replace, posix, EACCES, true, deniedZh,
         deniedEn},
        {"EPERM on the replace: no permission", Step::Replace, posix, EPERM, true, deniedZh,
         deniedEn},
        {"EROFS on the replace: read-only", Step::Replace, posix, EROFS, true, readOnlyZh,
         readOnlyEn},
        {"EACCES on the folder: no permission", Step::Folder, posix, EACCES, false, folderDeniedZh,
         folderDeniedEn},
        {"ENOSPC on the write: disk full", Step::Write, posix, ENOSPC, false, fullZh, fullEn},
        {"ESTALE on the temporary file: share offline", Step::TempFile, posix, ESTALE, false,
         shareZh, shareEn},
        {"ETXTBSY on the start: in use", Step::Start, posix, ETXTBSY, false, inUseZh, inUseEn},
        {"ENOEXEC on the start: damaged", Step::Start, posix, ENOEXEC, false, damagedZh, damagedEn},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.step << row.domain << row.code << row.oldCopy << row.zh
                                << row.en;
}

void TestLaunch::refusalsNamed()
{
    QFETCH(SystemError::Step, step);
    QFETCH(SystemError::Domain, domain);
    QFETCH(int, code);
    QFETCH(bool, oldCopy);
    QFETCH(QString, zh);
    QFETCH(QString, en);
    ToolkitTranslation toolkitTexts;

    const QString model = QStringLiteral(VXRTUNE_MODEL_4);
    const QString copy = ToolInstaller::extractionFolder() + model + QStringLiteral(".exe");
    if (oldCopy) {
        QVERIFY(QDir().mkpath(ToolInstaller::extractionFolder()));
        QVERIFY(writeFile(copy, "an older tool", 0555));
    }
    // Refused in every folder, the fallback one included: the box names the
    // refusal met in Documents.
    SystemSteps::setRefusal(
        [step, code](SystemError::Step at, const QString &) { return at == step ? code : 0; },
        domain);

    const QString zhBox = clickForBox(model);
    QVERIFY2(zhBox.startsWith(zh + QLatin1Char('\n')), qPrintable(zhBox));
    SetLanguage::instance()->setLanguage(1);
    const QString enBox = clickForBox(model);
    QVERIFY2(enBox.startsWith(en + QLatin1Char('\n')), qPrintable(enBox));
    QVERIFY(reports().isEmpty());
    // A refused replace leaves the old copy as it was.
    if (oldCopy && step == SystemError::Step::Replace) {
        QCOMPARE(contentOf(copy), QByteArray("an older tool"));
        QCOMPARE(lstatOf(copy).mode, 0555);
    }
}

void TestLaunch::documentsRefusedUsesFallback_data()
{
    using Step = SystemError::Step;
    using Domain = SystemError::Domain;
    QTest::addColumn<Step>("step"); // refused in Documents only
    QTest::addColumn<Domain>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("blocker"); // of the user's, at the fallback folder's place
    QTest::addColumn<QString>("box");     // empty: started from the fallback folder

    const Domain posix = Domain::Posix;
    const Domain win = Domain::Windows;
    QTest::newRow("no permission")
        << Step::TempFile << posix << int(EACCES) << QString() << QString();
    QTest::newRow("read-only volume")
        << Step::TempFile << posix << int(EROFS) << QString() << QString();
    QTest::newRow("share offline")
        << Step::TempFile << posix << int(ESTALE) << QString() << QString();
    // Windows refuses to run the copy in Documents: a software restriction,
    // AppLocker or WDAC policy on the user's folders.
    QTest::newRow("start refused by policy (1260)")
        << Step::Start << win << 1260 << QString() << QString();
    QTest::newRow("start refused by policy (4551)")
        << Step::Start << win << 4551 << QString() << QString();
    // Documents' drive is gone: unplugged, a removed redirection, a share.
    QTest::newRow("drive gone at the start (3)")
        << Step::Start << win << 3 << QString() << QString();
    QTest::newRow("drive gone at the start (21)")
        << Step::Start << win << 21 << QString() << QString();
    QTest::newRow("drive gone at the start (53)")
        << Step::Start << win << 53 << QString() << QString();
    QTest::newRow("drive missing for the folder (3)")
        << Step::Folder << win << 3 << QString() << QString();
    QTest::newRow("drive not ready for the folder (21)")
        << Step::Folder << win << 21 << QString() << QString();
    QTest::newRow("share missing for the folder (53)")
        << Step::Folder << win << 53 << QString() << QString();
    // Not a refusal of the place: the disk is full there, and likely beside it.
    QTest::newRow("disk full: no second place")
        << Step::TempFile << posix << int(ENOSPC) << QString()
        << QStringLiteral("无法写入程序副本：磁盘空间不足。");
    // Both places fail: the box names the one obstacle the user can clear,
    // the entry of the user's at the fallback place.
    QTest::newRow("fallback folder's place taken by a file")
        << Step::TempFile << posix << int(EACCES) << QStringLiteral("file at folder")
        << QStringLiteral("无法创建文件夹：该位置已有一个文件。");
    QTest::newRow("read-only Documents, a folder at the fallback copy's place")
        << Step::TempFile << posix << int(EROFS) << QStringLiteral("folder at copy")
        << QStringLiteral("无法写入程序副本：该名称已被占用。");
    QTest::newRow("policy, a folder at the fallback copy's place")
        << Step::Start << win << 1260 << QStringLiteral("folder at copy")
        << QStringLiteral("无法写入程序副本：该名称已被占用。");
}

void TestLaunch::documentsRefusedUsesFallback()
{
    QFETCH(SystemError::Step, step);
    QFETCH(SystemError::Domain, domain);
    QFETCH(int, code);
    QFETCH(QString, blocker);
    QFETCH(QString, box);

    const QString documents = home() + QStringLiteral("/Documents");
    const QString model = QStringLiteral(VXRTUNE_MODEL_2);
    const QString copy = fallbackFolder() + QLatin1Char('/') + model + QStringLiteral(".exe");
    if (blocker == QLatin1String("file at folder"))
        QVERIFY(writeFile(fallbackFolder(), "the user's file"));
    if (blocker == QLatin1String("folder at copy"))
        QVERIFY(QDir().mkpath(copy));
    QStringList refused;
    SystemSteps::setRefusal(
        [&refused, documents, step, code](SystemError::Step at, const QString &path) {
            if (at != step || !path.startsWith(documents))
                return 0;
            refused << path;
            return code;
        },
        domain);

    for (int click = 1; click <= 2; ++click) {
        const QString reason = clickForBox(model);
        // Documents is asked first on every click.
        QCOMPARE(refused.size(), click);
        if (!box.isEmpty()) {
            QVERIFY2(reason.startsWith(box), qPrintable(reason));
            if (!blocker.isEmpty())
                QVERIFY2(reason.contains(QDir::toNativeSeparators(
                             blocker == QLatin1String("file at folder") ? fallbackFolder() : copy)),
                         qPrintable(reason));
            QVERIFY(reports().isEmpty());
            continue;
        }
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QTRY_COMPARE_WITH_TIMEOUT(reports().size(), click, kStartTimeoutMs);
        QCOMPARE(reports().constLast().args, QStringList{copy});
        QCOMPARE(lstatOf(copy).mode, 0555);
        QCOMPARE(contentOf(copy), bundleContent(model));
        // A copy is written in Documents only where it was the start that
        // was refused.
        QCOMPARE(QFileInfo::exists(documents + QStringLiteral("/VXR_APP/") + model
                                   + QStringLiteral(".exe")),
                 step == SystemError::Step::Start);
    }
    if (blocker == QLatin1String("file at folder"))
        QCOMPARE(contentOf(fallbackFolder()), QByteArray("the user's file"));
    if (blocker == QLatin1String("folder at copy"))
        QVERIFY(QFileInfo(copy).isDir());
}

void TestLaunch::setUpInstalledTool(const QString &model, const QString &tools)
{
    const QString folder = installation() + QStringLiteral("/tools");
    const QString tool = installedTool(model);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(chmodPath(installation(), 0755));
    QByteArray content = bundleContent(model);
    if (tools == QLatin1String("outdated"))
        content[content.size() / 2] = char(content.at(content.size() / 2) ^ 0x5a);
    if (tools == QLatin1String("outdated, another size"))
        content.chop(1);
    if (tools == QLatin1String("link")) {
        const QString real = installation() + QStringLiteral("/real.exe");
        QVERIFY(writeFile(real, content, 0755));
        QVERIFY(QFile::link(real, tool));
    } else if (tools != QLatin1String("missing")) {
        QVERIFY(writeFile(tool, content, tools == QLatin1String("shared file") ? 0757 : 0755));
    }
    QVERIFY(chmodPath(folder, tools == QLatin1String("shared folder") ? 0777 : 0755));
}

QString TestLaunch::installedSnapshot(const QString &model) const
{
    const Lstat tool = lstatOf(installedTool(model));
    return entriesOf(installation() + QStringLiteral("/tools")).join(QLatin1Char(','))
           + QStringLiteral(" %1 %2 %3 %4")
                 .arg(lstatOf(installation() + QStringLiteral("/tools")).mode, 0, 8)
                 .arg(tool.mode, 0, 8)
                 .arg(tool.inode)
                 .arg(tool.mtimeNs);
}

QJsonObject TestLaunch::lastEvent() const
{
    QJsonObject line;
    QElapsedTimer waited;
    waited.start();
    while (!waited.hasExpired(kStartTimeoutMs)) {
        line = QJsonDocument::fromJson(EventLog().lastLines(1).value(0).toUtf8()).object();
        if (line.contains(QStringLiteral("place")))
            break;
        QTest::qWait(20);
    }
    return line;
}

void TestLaunch::runRefusedUsesInstalledTools_data()
{
    using Step = SystemError::Step;
    QTest::addColumn<Step>("documentsStep"); // refused in Documents, Windows' codes
    QTest::addColumn<int>("documentsCode");
    QTest::addColumn<int>("fallbackStartCode"); // the fallback copy's start refused; 0: runs
    QTest::addColumn<QString>("tools");         // the installation's tools folder
    QTest::addColumn<QString>("place");         // started from, or the box's place
    QTest::addColumn<QString>("toolsResult");   // the line's word for tools/, where tried; empty
                                                // with a box: not tried
    QTest::newRow("both places refuse to run (1260): the installation's tool")
        << Step::Start << 1260 << 1260 << QStringLiteral("trusted") << QStringLiteral("tools")
        << QString();
    QTest::newRow("both places refuse to run (4551): the installation's tool")
        << Step::Start << 4551 << 4551 << QStringLiteral("trusted") << QStringLiteral("tools")
        << QString();
    QTest::newRow("Documents refuses the copy, the fallback to run: the installation's tool")
        << Step::TempFile << 5 << 1260 << QStringLiteral("trusted") << QStringLiteral("tools")
        << QString();
    QTest::newRow("the fallback folder runs it: tools/ not tried")
        << Step::Start << 1260 << 0 << QStringLiteral("trusted") << QStringLiteral("fallback")
        << QString();
    QTest::newRow("not a refusal to run (193): no second place, tools/ not tried")
        << Step::Start << 193 << 193 << QStringLiteral("trusted") << QStringLiteral("documents")
        << QStringLiteral("-");
    QTest::newRow("tools/ missing: the box")
        << Step::Start << 1260 << 1260 << QStringLiteral("missing") << QStringLiteral("documents")
        << QStringLiteral("missing");
    QTest::newRow("tools/ anyone may write: the box")
        << Step::Start << 1260 << 1260 << QStringLiteral("shared folder")
        << QStringLiteral("documents") << QStringLiteral("shared");
    QTest::newRow("the tool anyone may write: the box")
        << Step::Start << 4551 << 4551 << QStringLiteral("shared file")
        << QStringLiteral("documents") << QStringLiteral("shared");
    QTest::newRow("a link in the tool's place: the box")
        << Step::Start << 1260 << 1260 << QStringLiteral("link") << QStringLiteral("documents")
        << QStringLiteral("shared");
    QTest::newRow("the tool outdated: the box")
        << Step::Start << 1260 << 1260 << QStringLiteral("outdated") << QStringLiteral("documents")
        << QStringLiteral("different");
    QTest::newRow("the tool outdated, another size: the box")
        << Step::TempFile << 5 << 1260 << QStringLiteral("outdated, another size")
        << QStringLiteral("fallback") << QStringLiteral("different");
}

void TestLaunch::runRefusedUsesInstalledTools()
{
    QFETCH(SystemError::Step, documentsStep);
    QFETCH(int, documentsCode);
    QFETCH(int, fallbackStartCode);
    QFETCH(QString, tools);
    QFETCH(QString, place);
    QFETCH(QString, toolsResult);

    const QString model = QStringLiteral(VXRTUNE_MODEL_3);
    const QString documents = home() + QStringLiteral("/Documents");
    const QString fallback = fallbackFolder();
    setUpInstalledTool(model, tools);
    const QString before = installedSnapshot(model);
    SystemSteps::setRefusal(
        [=](SystemError::Step at, const QString &path) {
            if (path.startsWith(documents))
                return at == documentsStep ? documentsCode : 0;
            if (path.startsWith(fallback) && at == SystemError::Step::Start)
                return fallbackStartCode;
            return 0;
        },
        SystemError::Domain::Windows);

    const QString reason = clickForBox(model);
    const QJsonObject line = lastEvent();
    QCOMPARE(line.value(QStringLiteral("place")).toString(), place);
    const bool boxed = !toolsResult.isEmpty();
    if (toolsResult == QLatin1String("-"))
        toolsResult.clear();
    QCOMPARE(
        line.value(QStringLiteral("tools")).toObject().value(QStringLiteral("result")).toString(),
        toolsResult);
    if (boxed) {
        // The box tells the refusal met before tools/.
        const LaunchDiagnosis::Cause cause = documentsCode == 193
                                                 ? LaunchDiagnosis::Cause::ToolDamaged
                                                 : LaunchDiagnosis::Cause::Policy;
        QVERIFY2(reason.startsWith(StartErrorBox::reason(cause, model)), qPrintable(reason));
        QVERIFY(reports().isEmpty());
    } else {
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 1, kStartTimeoutMs);
        const QString started = place == QLatin1String("tools")
                                    ? installedTool(model)
                                    : fallback + QLatin1Char('/') + model + QStringLiteral(".exe");
        QCOMPARE(reports().constLast().args, QStringList{started});
        if (place == QLatin1String("tools"))
            QCOMPARE(line.value(QStringLiteral("folder")).toString(),
                     QDir::toNativeSeparators(installation() + QStringLiteral("/tools/")));
    }
    // Nothing was written, changed or locked in the installation's folder.
    QCOMPARE(installedSnapshot(model), before);
}

void TestLaunch::useInstalledToolsPolicy_data()
{
    QTest::addColumn<QString>("tools");
    QTest::addColumn<QString>("toolsResult"); // the line's word; empty: started from tools/

    QTest::newRow("trusted") << QStringLiteral("trusted") << QString();
    QTest::newRow("anyone may write tools/")
        << QStringLiteral("shared folder") << QStringLiteral("shared");
    QTest::newRow("outdated") << QStringLiteral("outdated") << QStringLiteral("different");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("missing");
}

void TestLaunch::useInstalledToolsPolicy()
{
    QFETCH(QString, tools);
    QFETCH(QString, toolsResult);

    Policies policies;
    policies.useInstalledTools = true;
    Policies::setInForce(policies);
    const QString model = QStringLiteral(VXRTUNE_MODEL_5);
    const QString documents = home() + QStringLiteral("/Documents");
    setUpInstalledTool(model, tools);
    const QString before = installedSnapshot(model);

    for (int click = 1; click <= 2; ++click) {
        const QString reason = clickForBox(model);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QTRY_COMPARE_WITH_TIMEOUT(reports().size(), click, kStartTimeoutMs);
        const QJsonObject line = lastEvent();
        QCOMPARE(line.value(QStringLiteral("tools"))
                     .toObject()
                     .value(QStringLiteral("result"))
                     .toString(),
                 toolsResult);
        if (toolsResult.isEmpty()) {
            // Started as it is: no folder made, nothing copied, no lock.
            QCOMPARE(reports().constLast().args, QStringList{installedTool(model)});
            QCOMPARE(line.value(QStringLiteral("place")).toString(), QStringLiteral("tools"));
            QVERIFY(!isPresent(documents + QStringLiteral("/VXR_APP")));
            QVERIFY(!isPresent(fallbackFolder()));
        } else {
            // As without the policy.
            const QString copy =
                documents + QStringLiteral("/VXR_APP/") + model + QStringLiteral(".exe");
            QCOMPARE(reports().constLast().args, QStringList{copy});
            QCOMPARE(line.value(QStringLiteral("place")).toString(), QStringLiteral("documents"));
            QCOMPARE(contentOf(copy), bundleContent(model));
        }
    }
    QCOMPARE(installedSnapshot(model), before);
}

VXRTUNE_TEST_MAIN(TestLaunch)
#include "tst_launch.moc"
