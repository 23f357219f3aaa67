#pragma once

#include "core/language/setlanguage.h"
#include "gui/windowdrag.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>

class InstallQueue;
struct InstallResult;
struct LaunchAttempt;
class StartQueue;
class QAction;
class QMenu;
class QPushButton;
class QTimer;

namespace Ui {
class MainWindow;
}

// The launcher's only main window: a frameless 1000 x 600 surface with the
// title-strip buttons, the heading, and one button per model.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static constexpr int kModelCount = 6;

    // MD5 of a file's content as 32 lower-case hex digits; a file that cannot
    // be opened hashes as empty input.
    static QString FileMd5Hex(QString path);

    // On the way out: ends the file work and the starts, the work under way
    // given until deadline. False when some of it is blocked in the system
    // and was left to it: the process must then end without waiting for it
    // (ProcessEnd).
    bool endWork(QDeadlineTimer deadline);
    // After the event loop, with its exit code: the window goes at once, the
    // work under way gets ProcessEnd::kWorkEndMs to end, and a process whose
    // work is blocked in the system ends here with the code. Returns it.
    int closeDown(int code);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void on_QBtn_Close_clicked();
    void RefreshUI();
    void on_QBtn_mini_clicked();
    void Slot_APP_Btn_Clicked();
    void on_QBtn_about_clicked();
    void On_Open_Language_Dlg();
    void ShowAboutDlg();

private:
    void ApplyUIStyle();
    void pinMenuFont();
    void tellLanguageNotStored(const SetLanguage::StoreResult &stored);
    void onInstalled(const InstallResult &result);
    void onStarted(const InstallResult &result, const LaunchAttempt &attempt);
    void onStartOverdue(const InstallResult &result, const LaunchAttempt &attempt);
    void onWaitTimeout();
    void lookForToolWindows();
    void updateWaitingLabel();

    Ui::MainWindow *ui;
    WindowDrag m_drag;
    QTimer *m_waitTimer = nullptr;
    QPushButton *m_modelButtons[kModelCount] = {};
    QString m_modelName;
    QString m_exePath;
    QMenu *m_menu = nullptr;
    QAction *m_actAbout = nullptr;
    QAction *m_actLanguage = nullptr;
    // The file work of clicks, on a thread of its own.
    InstallQueue *m_installs = nullptr;
    // The starts of tools, on a thread of their own as well.
    StartQueue *m_starts = nullptr;
    // Models clicked whose start has not run yet, and models started whose
    // tool runs but shows no window yet: further clicks on one of them (a
    // double click, an impatient second click) add no second start.
    QSet<QString> m_pendingStarts;
    struct Starting
    {
        qint64 pid;
        QElapsedTimer since;
    };
    QHash<QString, Starting> m_starting;
    QTimer *m_windowLook = nullptr;
    // A language switch that could not be stored is told of once.
    bool m_toldLanguageNotStored = false;
};
