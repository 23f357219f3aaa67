#include "gui/mainwindow.h"
#include "ui_mainwindow.h"

#include "gui/aboutdlg.h"
#include "core/install/bundledigests.h"
#include "core/app/constants.h"
#include "gui/focusmarker.h"
#include "core/launch/installqueue.h"
#include "core/launch/launchattempt.h"
#include "core/report/clickevent.h"
#include "core/report/eventlog.h"
#include "gui/modelkeys.h"
#include "gui/starterrorbox.h"
#include "core/language/setlanguage.h"
#include "core/launch/startqueue.h"
#include "core/launch/toolstarter.h"
#include "core/system/processend.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QRawFont>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// The window's own sheet, which cascades to every child. The three item-view
// rules select nothing (the window holds no combo box) and are kept as the
// window's style has always carried them.
const QString kWindowStyle =
    QStringLiteral(R"css(#MainWindow{background:url(:/Images/CH_Main) no-repeat;}
QWidget:focus{outline: none;}
*{font-family: 'Microsoft YaHei','Arial';}
QComboBox QAbstractItemView {
    background-color: #262626; /* 设置整个菜单区域的背景色*/
    border: 1px solid #5f5f61;/*整个菜单区域的边框粗细、样式、颜色*/
    outline: none;
}
QComboBox QAbstractItemView::item {
    height: 40px;
    color: #fefefe;
}
QComboBox QAbstractItemView::item:selected {
    background: #ff0000;
    color: #fff;
}
QLabel#label_waiting{color:#f00;font-size:12px;})css");

const QString kModelButtonStyle = QStringLiteral(
    "QPushButton{background:url(:/Images/Btn_Normal) no-repeat;font-size:22px;color:#fff;border:none;font-weight:bold;}                                        QPushButton:hover{background:url(:/Images/Btn_Focus) no-repeat;color:#000;}");

const QString kAboutButtonStyle = QStringLiteral(
    "#QBtn_about{background:url(:/Images/OptionMenu_Normal.bmp) no-repeat;border:none;}                                    #QBtn_about:hover{background:url(:/Images/OptionMenu_Focus.bmp) no-repeat;}");

const QString kMiniButtonStyle = QStringLiteral(
    "#QBtn_mini{background:url(:/Images/Min_Normal.bmp) no-repeat;border:none;}                                    #QBtn_mini:hover{background:url(:/Images/Min_Focus.bmp) no-repeat;}");

const QString kCloseButtonStyle = QStringLiteral(
    "#QBtn_Close{background:url(:/Images/close_normal.bmp) no-repeat;border:none;}                                    #QBtn_Close:hover{background:url(:/Images/close_focus.bmp) no-repeat;}");

// The menu in the window's colours: the dark of its strip, light text, and
// the model buttons' green under the pointer or the keyboard.
const QString kMenuStyle = QStringLiteral(
    "QMenu{background-color:#262626;color:#fefefe;border:1px solid #5f5f61;padding:4px 0px;}"
    "QMenu::item{padding:6px 28px 6px 20px;background:transparent;}"
    "QMenu::item:selected{background-color:#B7D77E;color:#000000;}"
    "QMenu::item:disabled{color:#8a8a8a;}");

constexpr int kModelColumns = 3;
constexpr int kStartDelayMs = 300;
constexpr int kWaitLabelMs = 3000;
// How often a started tool is looked at for its first window.
constexpr int kWindowLookMs = 100;

// Model buttons: two rows of three, 310 px apart, in the order of g_ModelList.
QRect modelButtonGeometry(int index)
{
    return QRect(100 + 310 * (index % 3), index < 3 ? 420 : 495, 172, 64);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setWindowTitle(g_AppName);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("windowMenu"));
    m_menu->setStyleSheet(kMenuStyle);
    m_actLanguage = new QAction(this);
    m_menu->addAction(m_actLanguage);
    m_actAbout = new QAction(this);
    m_menu->addAction(m_actAbout);
    connect(m_actLanguage, &QAction::triggered, this, &MainWindow::On_Open_Language_Dlg);
    connect(m_actAbout, &QAction::triggered, this, &MainWindow::ShowAboutDlg);
    // The administrator's Language policy sets the language: the entry stays
    // in sight, disabled, and its tooltip says why.
    if (SetLanguage::ruledByPolicy()) {
        m_actLanguage->setEnabled(false);
        m_menu->setToolTipsVisible(true);
    }

    ApplyUIStyle();
    ui->label_waiting->hide();
    pinMenuFont();

    for (int i = 0; i < kModelCount; ++i) {
        auto *button = new QPushButton(this);
        m_modelButtons[i] = button;
        button->setStyleSheet(kModelButtonStyle);
        button->setGeometry(modelButtonGeometry(i));
        button->setText(g_ModelList.at(i));
        button->setCursor(Qt::PointingHandCursor);
        button->show();
        connect(button, &QPushButton::clicked, this, &MainWindow::Slot_APP_Btn_Clicked);
    }
    // The keyboard reaches the models only (the title-strip buttons take no
    // focus, see the form), starting on the first one: no key press at
    // start-up can end the program.
    const QVector<QPushButton *> models(std::begin(m_modelButtons), std::end(m_modelButtons));
    new ModelKeys(models, kModelColumns, this);
    new FocusMarker(this, models);
    m_modelButtons[0]->setFocus(Qt::OtherFocusReason);

    connect(SetLanguage::instance(), &SetLanguage::LanguageChaned, this, &MainWindow::RefreshUI);

    m_waitTimer = new QTimer(this);
    connect(m_waitTimer, &QTimer::timeout, this, [this] { onWaitTimeout(); });
    m_windowLook = new QTimer(this);
    m_windowLook->setInterval(kWindowLookMs);
    connect(m_windowLook, &QTimer::timeout, this, [this] { lookForToolWindows(); });

    m_installs = new InstallQueue(this);
    connect(m_installs, &InstallQueue::finished, this, &MainWindow::onInstalled);
    m_starts = new StartQueue(this);
    connect(m_starts, &StartQueue::finished, this, &MainWindow::onStarted);
    connect(m_starts, &StartQueue::overdue, this, &MainWindow::onStartOverdue);
    // The event log's line is written on the start thread, before the
    // attempt comes back here: no file work on the window's thread. A log
    // that cannot be written is skipped.
    m_starts->setAttemptHook([](const LaunchAttempt &attempt) {
        EventLog().append(ClickEvent::of(ClickEvent::Via::Window, attempt));
    });

    // The menu with the language toggle opens on a right click anywhere on the
    // window; child widgets pass their context-menu requests up to it. The
    // open menu takes the pointer, so the window would never see the release
    // that ends a drag under way: opening the menu ends it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_drag.release();
        m_menu->popup(mapToGlobal(pos));
    });
}

MainWindow::~MainWindow()
{
    delete ui;
}

QString MainWindow::FileMd5Hex(QString path)
{
    return BundleDigests::md5Hex(path);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(this, event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void MainWindow::on_QBtn_Close_clicked()
{
    QCoreApplication::exit(0);
}

void MainWindow::RefreshUI()
{
    ApplyUIStyle();
    ui->retranslateUi(this);
}

void MainWindow::on_QBtn_mini_clicked()
{
    showMinimized();
}

void MainWindow::Slot_APP_Btn_Clicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;

    // A model on its way (a double click, a second click while its tool
    // takes its time to show) gets no second start.
    const QString modelName = button->text();
    if (m_pendingStarts.contains(modelName) || m_starting.contains(modelName))
        return;
    m_pendingStarts.insert(modelName);

    // Drawn now, before any file work starts.
    ui->label_waiting->show();
    ui->label_waiting->repaint();
    m_modelName = modelName;
    m_installs->enqueue(modelName);
}

void MainWindow::onInstalled(const InstallResult &result)
{
    m_exePath = result.exePath;
    // Each click starts the model it was made on, 300 ms after its file
    // work, even when another click comes before its start is due.
    // The start itself runs on the start thread; the model counts as on
    // its way until its attempt is back.
    QTimer::singleShot(kStartDelayMs, Qt::PreciseTimer, this,
                       [this, result] { m_starts->start(result); });
}

void MainWindow::onStarted(const InstallResult &result, const LaunchAttempt &attempt)
{
    m_pendingStarts.remove(result.model);
    if (attempt.started) {
        // The label stays until the tool shows its window, at most 3 s.
        m_starting.insert(result.model, {attempt.pid, {}});
        m_starting[result.model].since.start();
        m_waitTimer->start(kWaitLabelMs);
        m_windowLook->start();
        return;
    }
    // Gone before a box opens, rather than standing behind it.
    updateWaitingLabel();
    StartErrorBox::show(this, result.model, attempt.finding);
}

void MainWindow::onStartOverdue(const InstallResult &result, const LaunchAttempt &attempt)
{
    // The system holds the start (an antivirus or application control
    // checking the new program, a loaded machine): the user is told rather
    // than left with the label, and may click again meanwhile. Should the
    // start still come, onStarted() takes it.
    m_pendingStarts.remove(result.model);
    updateWaitingLabel();
    StartErrorBox::show(this, result.model, attempt.finding);
}

bool MainWindow::endWork(QDeadlineTimer deadline)
{
    const bool files = m_installs->finish(deadline);
    const bool starts = m_starts->finish(deadline);
    return files && starts;
}

int MainWindow::closeDown(int code)
{
    hide();
    if (!endWork(QDeadlineTimer(ProcessEnd::kWorkEndMs)))
        ProcessEnd::now(code);
    return code;
}

void MainWindow::onWaitTimeout()
{
    // Every tool still without a window was started at least 3 s ago.
    m_waitTimer->stop();
    m_starting.clear();
    updateWaitingLabel();
}

void MainWindow::lookForToolWindows()
{
    for (auto it = m_starting.begin(); it != m_starting.end();) {
        // A tool that ended before it showed a window (closed at once,
        // crashed, ended by the user) frees its model for the next click.
        if (ToolStarter::hasWindow(it->pid) || ToolStarter::hasEnded(it->pid)
            || it->since.hasExpired(kWaitLabelMs))
            it = m_starting.erase(it);
        else
            ++it;
    }
    updateWaitingLabel();
}

void MainWindow::updateWaitingLabel()
{
    if (!m_starting.isEmpty())
        return;
    m_windowLook->stop();
    if (m_pendingStarts.isEmpty())
        ui->label_waiting->hide();
}

void MainWindow::on_QBtn_about_clicked()
{
    ShowAboutDlg();
}

void MainWindow::On_Open_Language_Dlg()
{
    const SetLanguage::StoreResult stored = SetLanguage::instance()->toggle();
    if (stored.problem == SetLanguage::StoreResult::Stored || m_toldLanguageNotStored)
        return;
    // Once a run: every later switch fails the same way.
    m_toldLanguageNotStored = true;
    tellLanguageNotStored(stored);
}

void MainWindow::tellLanguageNotStored(const SetLanguage::StoreResult &stored)
{
    // In the language just switched to, as the rest of the window is.
    const QString why =
        stored.problem == SetLanguage::StoreResult::Blocked
            ? tr("设置文件的位置被其他项目占用（例如同名文件夹）。请将其移除后重新切换语言。")
            : tr("设置文件无法写入：它是只读的，或者没有权限。");
    QMessageBox box(QMessageBox::Warning, g_AppName, tr("无法保存语言选择，下次启动时不会保留。"),
                    QMessageBox::Ok, this);
    box.setInformativeText(why + QLatin1Char('\n')
                           + tr("路径：%1").arg(QDir::toNativeSeparators(stored.place)));
    box.exec();
}

void MainWindow::ShowAboutDlg()
{
    AboutDlg dialog;
    dialog.exec();
}

void MainWindow::pinMenuFont()
{
    // The window's fonts name 'Microsoft YaHei', which draws Latin and Chinese
    // alike. Where it is missing, the toolkit stands in a family by the
    // system's language and the script at hand, and the menu's entries,
    // "English" in one language and "中文" in the other, would come in two
    // fonts. The menu takes the family that draws Chinese for it, which
    // has Latin letters too: one font in both languages.
    m_menu->ensurePolished();
    const QString family =
        QRawFont::fromFont(m_menu->font(), QFontDatabase::SimplifiedChinese).familyName();
    if (!family.isEmpty())
        m_menu->setStyleSheet(kMenuStyle + QStringLiteral("QMenu{font-family:'%1';}").arg(family));
}

void MainWindow::ApplyUIStyle()
{
    m_actLanguage->setText(tr("English"));
    if (SetLanguage::ruledByPolicy())
        m_actLanguage->setToolTip(tr("界面语言由您所在组织的策略设定。"));
    m_actAbout->setText(tr("关于"));
    // The title-strip buttons show only pictures: their names for screen
    // readers and their tooltips say what they do, in the current language.
    ui->QBtn_about->setAccessibleName(tr("关于"));
    ui->QBtn_about->setToolTip(tr("关于：显示版本。右键单击窗口可打开语言菜单。"));
    ui->QBtn_mini->setAccessibleName(tr("最小化"));
    ui->QBtn_mini->setToolTip(tr("最小化"));
    ui->QBtn_Close->setAccessibleName(tr("关闭"));
    ui->QBtn_Close->setToolTip(tr("关闭"));
    setStyleSheet(kWindowStyle);
    ui->label_selectMAC->setStyleSheet(
        QStringLiteral("color:#fff;font-size:22px;font-weight:200;"));
    ui->label_EN_SelectModel->setStyleSheet(
        QStringLiteral("color:#fff;font-size:16px;font-family:'Arial'"));
    ui->QBtn_about->setStyleSheet(kAboutButtonStyle);
    ui->QBtn_mini->setStyleSheet(kMiniButtonStyle);
    ui->QBtn_Close->setStyleSheet(kCloseButtonStyle);
}
