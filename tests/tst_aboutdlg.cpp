/*
 * Checks the about dialog's layout, texts, style sheets, closing and dragging, on its own and as
 * opened from the main window. Most tests build a dialog, read or drive it, and compare. Where it
 * runs modally the opening call blocks, so whenModalShows is armed first: its timer fires inside
 * the dialog's event loop, the step given to it inspects and closes the dialog, and then the
 * opening call returns and the results are compared. The language sits in one shared SetLanguage
 * object, which is set before a dialog is built and put back by cleanup after each test.
 */
#include "gui/aboutdlg.h"
#include "gui/mainwindow.h"
#include "core/app/maker.h"
#include "core/language/setlanguage.h"
#include "testenv.h"
#include "vxrtune_facts.h"
#include "widgetdriving.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Runs `step` on the modal dialog once it is up; gives up after a while so
// a dialog that never opens fails the test instead of hanging it.
void whenModalShows(std::function<void(QWidget *)> step)
{
    // Call this before the exec or click that opens the dialog, because that call returns only
    // once the dialog has closed. The timer lives on the heap since this function returns long
    // before it fires, and the lambda holds its own copies of the step and the clock.
    auto *poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, step, started] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before the step runs, so a step that lets events through is not entered a
            // second time. The deletion is deferred because the timer is still in the middle of
            // emitting the signal that led here.
            poll->deleteLater();
            poll->stop();
            step(modal);
        } else if (started->elapsed() > 5000) {
            // Past five seconds the step is dropped without having run, and the poll ends so that
            // it cannot act on a dialog opened later.
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start(10);
}

} // namespace

// QtTest runs the private slots in declared order. A slot whose name ends in _data fills the table
// for its namesake, which then runs once per row, with cleanup after each run.
class TestAboutDlg : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void frameAndForm_data();
    void frameAndForm();
    void texts_data();
    void texts();
    void styles();
    void closesRejected_data();
    void closesRejected();
    void drag_data();
    void drag();
    void openedFromMainWindow_data();
    void openedFromMainWindow();
    void eachOpeningIsFreshInLanguageInForce();
};

void TestAboutDlg::cleanup()
{
    // Language 2 is the one the texts table pairs with Chinese. Two tests switch to 1, and the
    // shared object would carry that into the next test.
    SetLanguage::instance()->setLanguage(2);
}

void TestAboutDlg::frameAndForm_data()
{
    // Alignment and word wrap are compared for labels only, so the close button's 0 and false are
    // fillers.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("wordWrap");

    QTest::newRow("copyright") << "QLabel_About_copyright"
                               << "QLabel" << QRect(10, 140, 331, 41) << 0x84 << true;
    QTest::newRow("close") << "QB_CloseDlg"
                           << "QPushButton" << QRect(320, 6, 16, 16) << 0 << false;
    QTest::newRow("title") << "QWidget_Title_Label"
                           << "QLabel" << QRect(35, 2, 151, 25)
                           << int(Qt::AlignLeft | Qt::AlignVCenter) << false;
    QTest::newRow("software title") << "QLabel_About_softwareTitle"
                                    << "QLabel" << QRect(91, 90, 101, 31) << 0x24 << false;
    QTest::newRow("version") << "QLabel_About_softwareVersion"
                             << "QLabel" << QRect(200, 91, 141, 31) << 0x21 << true;
}

void TestAboutDlg::frameAndForm()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(int, alignment);
    QFETCH(bool, wordWrap);

    AboutDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("AboutDlg"));
    QCOMPARE(dialog.size(), QSize(348, 204));
    // The dialog type is dropped: a parentless widget becomes a plain window.
    QCOMPARE(int(dialog.windowFlags() & ~Qt::WindowType_Mask), 0xE800);
    // The type bits were masked out of the flags just compared, so they are checked on their own
    // here.
    QCOMPARE(dialog.windowType(), Qt::Window);

    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    // findChild searches at any depth; this pins the widget as a direct child, which makes its
    // geometry relative to the dialog itself.
    QCOMPARE(widget->parentWidget(), &dialog);
    // The exact class is asked for, where a cast would accept a subclass too.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->geometry(), geometry);
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(int(label->alignment()), alignment);
        QCOMPARE(label->wordWrap(), wordWrap);
    } else {
        // Only the close button's row comes here, and the class name compared above ensures that
        // the cast succeeds.
        auto *button = qobject_cast<QPushButton *>(widget);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->text(), QString());
    }
}

void TestAboutDlg::texts_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("softwareTitle");

    QTest::newRow("chinese") << 2 << QStringLiteral("关于") << QStringLiteral("软件版本：");
    QTest::newRow("english") << 1 << QStringLiteral("About") << QStringLiteral("SoftWare Version:");
}

void TestAboutDlg::texts()
{
    QFETCH(int, lang);
    QFETCH(QString, title);
    QFETCH(QString, softwareTitle);

    // Kept between the rows: the Chinese row stores its notice and the English one compares
    // against it, so the Chinese row has to stay first in the table.
    static QString chineseNotice;
    // Set before the dialog is built, because its texts are read straight after construction.
    SetLanguage::instance()->setLanguage(lang);
    AboutDlg dialog;
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("QWidget_Title_Label"))->text(), title);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("QLabel_About_softwareTitle"))->text(),
             softwareTitle);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("QLabel_About_softwareVersion"))->text(),
             QStringLiteral(VXRTUNE_VERSION_LABEL));
    const QString notice =
        dialog.findChild<QLabel *>(QStringLiteral("QLabel_About_copyright"))->text();
    // The maker's notice of the version record (check_windows_rc compares
    // the compiled record with the same header).
    QCOMPARE(notice, QStringLiteral(VXRTUNE_COPYRIGHT));
    QVERIFY(notice.contains(QStringLiteral(VXRTUNE_MAKER)));
    // The notice reads the same in both languages.
    if (lang == 2)
        chineseNotice = notice;
    else
        QCOMPARE(notice, chineseNotice);
}

void TestAboutDlg::styles()
{
    AboutDlg dialog;
    // Style sheets are compared as exact text, runs of blanks included, so a change of spacing
    // alone fails here.
    QCOMPARE(dialog.styleSheet(),
             QStringLiteral("#AboutDlg{background:url(:/Images/About_BG.bmp) no-repeat;}"
                            "                        *{font-family: 'Arial';font-size:12px;}"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("QWidget_Title_Label"))->styleSheet(),
             QStringLiteral("color:#a9a9a9;font-size:12px;"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("QLabel_About_softwareTitle"))->styleSheet(),
             QStringLiteral("color:#fff;"));
    QCOMPARE(
        dialog.findChild<QLabel *>(QStringLiteral("QLabel_About_softwareVersion"))->styleSheet(),
        QStringLiteral("color:#848484;"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("QLabel_About_copyright"))->styleSheet(),
             QStringLiteral("color:#848484;"));
    QCOMPARE(
        dialog.findChild<QPushButton *>(QStringLiteral("QB_CloseDlg"))->styleSheet(),
        QStringLiteral("#QB_CloseDlg{background:url(:/Images/MsgCLose.bmp) no-repeat;border:none;}"
                       "                                    "
                       "#QB_CloseDlg:hover{background:url(:/Images/MsgCLose_H.bmp) no-repeat;}"));

    // What a person sees: the title strip and the body of the background.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shown = dialog.grab().toImage();
    const QImage background(QStringLiteral(":/Images/About_BG.bmp"));
    // The probes keep clear of the title's text: its label covers x 35 to 185, with (14, 15) to
    // the left and (250, 15) to the right of it. Comparing colour names makes a failure print both
    // colours.
    for (const QPoint &probe : {QPoint(0, 0), QPoint(250, 15), QPoint(300, 100), QPoint(14, 15)})
        QCOMPARE(QColor(shown.pixel(probe)).name(), QColor(background.pixel(probe)).name());
}

void TestAboutDlg::closesRejected_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close button") << false;
    QTest::newRow("escape") << true;
}

void TestAboutDlg::closesRejected()
{
    QFETCH(bool, byEscape);

    AboutDlg dialog;
    dialog.setResult(-1);
    // Armed ahead of exec, which does not return until this step has closed the dialog.
    whenModalShows([byEscape](QWidget *modal) {
        if (byEscape)
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("QB_CloseDlg")),
                              Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestAboutDlg::drag_data()
{
    // A row with moves false expects the dialog to stay where it is: a press with the right
    // button, or one on the close button, starts no drag.
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");

    QTest::newRow("left on background") << "AboutDlg" << int(Qt::LeftButton) << true;
    QTest::newRow("left on version label")
        << "QLabel_About_softwareVersion" << int(Qt::LeftButton) << true;
    QTest::newRow("left on notice") << "QLabel_About_copyright" << int(Qt::LeftButton) << true;
    QTest::newRow("left on title") << "QWidget_Title_Label" << int(Qt::LeftButton) << true;
    QTest::newRow("right on background") << "AboutDlg" << int(Qt::RightButton) << false;
    QTest::newRow("left on close button") << "QB_CloseDlg" << int(Qt::LeftButton) << false;
}

void TestAboutDlg::drag()
{
    QFETCH(QString, target);
    QFETCH(int, button);
    QFETCH(bool, moves);

    AboutDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QWidget *widget = target == dialog.objectName() ? &dialog : dialog.findChild<QWidget *>(target);
    QVERIFY(widget);
    // With its signals blocked, nothing the close button emits can reach the dialog while only its
    // handling of the mouse is being tested.
    if (auto *pushButton = qobject_cast<QPushButton *>(widget))
        pushButton->blockSignals(true);

    const auto mouseButton = Qt::MouseButton(button);
    const QPoint pressed(2, 3);
    const QPoint before = dialog.pos();
    // Taken before the move, since the global position of the same local point changes along with
    // the window.
    const QPoint cursor = widget->mapToGlobal(pressed);
    sendMouse(widget, QEvent::MouseButtonPress, pressed, mouseButton, mouseButton);
    const QPoint delta(-15, 40);
    // The local and global positions shift by the same amount, as they do while the window has not
    // moved yet. A dialog at (100, 100) dragged by (-15, 40) must end at (85, 140).
    sendMouseMove(widget, pressed + delta, cursor + delta, mouseButton);
    QCOMPARE(dialog.pos(), moves ? before + delta : before);

    // After any release, moves do nothing until the next left press.
    sendMouse(widget, QEvent::MouseButtonRelease, pressed + delta, mouseButton, Qt::NoButton);
    const QPoint afterRelease = dialog.pos();
    // The left button is reported as held and the cursor stands a further delta away, so a drag
    // that had outlived the release would show as a changed position.
    sendMouseMove(widget, pressed, cursor + delta * 2, Qt::LeftButton);
    QCOMPARE(dialog.pos(), afterRelease);
}

void TestAboutDlg::openedFromMainWindow_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("options button") << false;
    QTest::newRow("menu entry") << true;
}

void TestAboutDlg::openedFromMainWindow()
{
    QFETCH(bool, fromMenu);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Filled in by the step. Both stay empty when no dialog appears, and the comparisons below
    // then fail.
    QString seen;
    QSize seenSize;
    whenModalShows([&seen, &seenSize](QWidget *modal) {
        seen = modal->objectName();
        seenSize = modal->size();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // The menu entry is picked by position, as the second action of the menu found, so putting
    // another action ahead of it changes what is triggered.
    if (fromMenu)
        window.findChild<QMenu *>()->actions().at(1)->trigger();
    else
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("QBtn_about")),
                          Qt::LeftButton);
    // The trigger or click has returned by now, which means the dialog has been closed and the
    // step has recorded its values.
    QCOMPARE(seen, QStringLiteral("AboutDlg"));
    QCOMPARE(seenSize, QSize(348, 204));
    // The dialog was a local of the slot and is gone.
    QVERIFY(window.findChildren<AboutDlg *>().isEmpty());
    // A modal left open would also be picked up by the next whenModalShows, which takes whichever
    // one is active.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestAboutDlg::eachOpeningIsFreshInLanguageInForce()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *options = window.findChild<QPushButton *>(QStringLiteral("QBtn_about"));

    QStringList titles;
    QList<QPoint> positions;
    // Serves both openings and appends to the two lists each time, so index 0 is the Chinese
    // opening and index 1 the English one.
    const auto closeAndRecord = [&titles, &positions](QWidget *modal) {
        titles << modal->findChild<QLabel *>(QStringLiteral("QWidget_Title_Label"))->text();
        positions << modal->pos();
        // Marked, so a dialog that was kept would be noticed at the next opening.
        QVERIFY(!modal->property("opened").isValid());
        modal->setProperty("opened", true);
        // Moved only after its position was recorded, so a position remembered from the first
        // opening would show up in the second entry.
        modal->move(modal->pos() + QPoint(50, 50));
        QTest::keyClick(modal, Qt::Key_Escape);
    };

    SetLanguage::instance()->setLanguage(2);
    // Armed anew for each opening, because a poll ends with the first dialog it meets.
    whenModalShows(closeAndRecord);
    QTest::mouseClick(options, Qt::LeftButton);
    SetLanguage::instance()->setLanguage(1);
    whenModalShows(closeAndRecord);
    QTest::mouseClick(options, Qt::LeftButton);

    QCOMPARE(titles, QStringList({QStringLiteral("关于"), QStringLiteral("About")}));
    // A position reached by moving the first is not kept.
    QCOMPARE(positions.at(1), positions.at(0));
}

// The test class is defined in this source file and not in a header, so its moc output has to be
// included below.
VXRTUNE_TEST_MAIN(TestAboutDlg)
#include "tst_aboutdlg.moc"
