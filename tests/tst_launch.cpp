#include "constants.h"
#include "installqueue.h"
#include "mainwindow.h"
#include "messagecapture.h"
#include "setlanguage.h"
#include "testenv.h"
#include "testfiles.h"
#include "toolinstaller.h"
#include "toolkittranslation.h"
#include "widgetdriving.h"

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
#include <QTimer>

#include <memory>

#include <signal.h>
#include <sys/stat.h>

// The started tools are the demo tools of the bundle: with VXR_DEMO_REPORT
// set they append one JSON line per start to that file, and with
// VXR_DEMO_QUIT set they end right after it.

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
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            seen.append({box->windowTitle(), box->text(), box->parentWidget(), labelHidden,
                         box->informativeText(), box->icon(), ok ? ok->text() : QString()});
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
    void clicksWithinDelay_data();
    void clicksWithinDelay();
    void doubleClickIsOneStart();
    void windowGoneBeforeStart();
    void closeDuringFileWork();
    void slotWithoutButtonSender_data();
    void slotWithoutButtonSender();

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
    for (const QString &name : {QStringLiteral("Documents"), QStringLiteral("My Docs 文档")}) {
        const QString path = home() + QLatin1Char('/') + name;
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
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
    QTest::newRow("TR741, copy up to date") << QStringLiteral("TR741") << QString() << Before::UpToDate;
    // Earlier launchers left read-only copies without execute bits.
    QTest::newRow("TR741, copy up to date but 0444")
        << QStringLiteral("TR741") << QString() << Before::UpToDateNotStartable;
    QTest::newRow("TR520AMP, a FIFO at the copy's place")
        << QStringLiteral("TR520AMP") << QString() << Before::Fifo;
    QTest::newRow("TR310AMP, Documents with spaces and non-ASCII")
        << QStringLiteral("TR310AMP") << QStringLiteral("My Docs 文档") << Before::Nothing;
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
    const QString exePath = documents + QStringLiteral("/VXR_APP/") + model + QStringLiteral(".exe");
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

    QCOMPARE(messages, before != Before::Nothing ? QStringList() : QStringList{MessageCapture::folderCreatedLine(true)});
    QCOMPARE(lstatOf(exePath).mode, 0555);
    QCOMPARE(contentOf(exePath), contentOf(ToolInstaller::bundlePath(model)));
    // An identical copy is kept as it is; only its mode may change.
    if (before == Before::UpToDate || before == Before::UpToDateNotStartable)
        QCOMPARE(lstatOf(exePath).inode, inodeBefore);
    QVERIFY(!QFileInfo::exists(reportPath()));

    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 1, kStartTimeoutMs);
    const Report report = reports().constFirst();
    QCOMPARE(report.model, model);
    QCOMPARE(report.args, QStringList{exePath});
    QCOMPARE(report.program, QFileInfo(exePath).canonicalFilePath());
    QVERIFY(waitingLabel()->isHidden());
    QVERIFY(!openBox());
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
    const QString fileInPlaceEn = QStringLiteral("The folder could not be created: a file is in its place.\nPath: %1");
    QTest::newRow("file named VXR_APP")
        << Failure::FileAsFolder << QStringLiteral("TR310AMP") << English::Never << QStringList()
        << QStringLiteral("错误") << QStringLiteral("TR310AMP 运行失败") << fileInPlaceZh
        << QStringLiteral("确定");
    QTest::newRow("file named VXR_APP, English")
        << Failure::FileAsFolder << QStringLiteral("TR310AMP") << English::BeforeClick
        << QStringList() << QStringLiteral("Error") << QStringLiteral("TR310AMP Run failed")
        << fileInPlaceEn << QStringLiteral("OK");
    // The texts are looked up when the box is shown.
    QTest::newRow("English chosen between click and start")
        << Failure::FileAsFolder << QStringLiteral("TR7150") << English::AfterClick
        << QStringList() << QStringLiteral("Error") << QStringLiteral("TR7150 Run failed")
        << fileInPlaceEn << QStringLiteral("OK");
    // The file in the way is the Documents folder itself: that is the path named.
    QTest::newRow("folder cannot be created")
        << Failure::DocumentsIsFile << QStringLiteral("MXR2008") << English::Never
        << QStringList{MessageCapture::folderCreatedLine(false)} << QStringLiteral("错误") << QStringLiteral("MXR2008 运行失败")
        << fileInPlaceZh << QStringLiteral("确定");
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
    const QString squatter = failure == Failure::FileAsFolder ? documents + QStringLiteral("/VXR_APP")
                                                              : documents;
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
    QTest::mouseClick(button(QStringLiteral("TR520AMP")), Qt::LeftButton);
    QVERIFY(waitingLabel()->isVisible());

    // The watcher keeps the box open until the label goes (3 s after the
    // start attempt) and gives up after 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(watcher.seen.size(), 1, 20000);
    QCOMPARE(watcher.seen.at(0).text, QStringLiteral("TR520AMP 运行失败"));
    QCOMPARE(watcher.labelVisibleAtShow, QList<bool>{false});
    QVERIFY(watcher.seen.at(0).labelHiddenWhileOpen);
    QVERIFY(waitingLabel()->isHidden());
}

void TestLaunch::clicksWithinDelay_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("started");

    QTest::newRow("two models")
        << QStringList{QStringLiteral("TR310AMP"), QStringLiteral("TR520AMP")}
        << QStringList{QStringLiteral("TR310AMP"), QStringLiteral("TR520AMP")};
    // Two clicked signals on one button before its start: one start.
    QTest::newRow("twice on one") << QStringList{QStringLiteral("TR741"), QStringLiteral("TR741")}
                                  << QStringList{QStringLiteral("TR741")};
    QTest::newRow("three models")
        << QStringList{QStringLiteral("MXR2008"), QStringLiteral("TR7150"), QStringLiteral("TR740AMP")}
        << QStringList{QStringLiteral("MXR2008"), QStringLiteral("TR7150"), QStringLiteral("TR740AMP")};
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
    QVERIFY(waitingLabel()->isHidden());
}

void TestLaunch::doubleClickIsOneStart()
{
    const QString model = QStringLiteral("TR7150");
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

    // A deliberate click once the start has run starts another instance.
    QVERIFY(waitingLabel()->isHidden());
    QTest::mouseClick(button(model), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), 2, kStartTimeoutMs);
    QCOMPARE(reports().at(1).model, model);
}

void TestLaunch::windowGoneBeforeStart()
{
    const QString model = QStringLiteral("TR740AMP");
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

    QTest::mouseClick(button(QStringLiteral("TR310AMP")), Qt::LeftButton);
    auto *installs = m_window->findChild<InstallQueue *>();
    QVERIFY(installs);
    // The window goes on meanwhile: it takes another click and repaints.
    QTest::mouseClick(button(QStringLiteral("TR520AMP")), Qt::LeftButton);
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

    controlLaunch(QStringLiteral("TR310AMP"));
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
            QAction action(QStringLiteral("TR310AMP"), nullptr);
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

    controlLaunch(QStringLiteral("TR310AMP"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reports().size(), 1);
}

VXRTUNE_TEST_MAIN(TestLaunch)
#include "tst_launch.moc"
