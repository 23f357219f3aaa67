/*
 * Drives a real main window with synthetic mouse, keyboard and context-menu events and compares
 * what comes back with fixed values: widget geometry, texts, style sheets, focus, window position
 * and grabbed pixels. The window pointer is the fixture's only state; it is built and shown before
 * a test function runs and deleted after it, so nothing a test does to the window reaches the next
 * one. Widgets are looked up by object name, except the model buttons, which are told apart by
 * being direct children of the window and are then addressed by index. Tests that depend on focus
 * first wait until the window is active.
 */
#include "core/install/bundledigests.h"
#include "core/app/constants.h"
#include "gui/mainwindow.h"
#include "testenv.h"
#include "widgetdriving.h"
#include "vxrtune_facts.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// The title-strip buttons are children of the central widget, so limiting the search to direct
// children leaves the model buttons alone. The list follows the window's child order and callers
// use the position as the model index; restacking a button with raise() would shift it.
QList<QPushButton *> modelButtons(MainWindow &window)
{
    return window.findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
}

// Builds the colour from the pixel's red, green and blue only; this QColor constructor ignores the
// alpha byte, so a pixel 0x80B7D77E reads as plain #b7d77e.
QColor pixelOf(const QImage &image, const QPoint &at)
{
    return QColor(image.pixel(at));
}

} // namespace

// QtTest runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name, and init() and cleanup() run around every row, so each row gets its
// own window.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowFrame();
    void formWidgets_data();
    void formWidgets();
    void modelButtonsLayout_data();
    void modelButtonsLayout();
    void sourceTexts();
    void styleSheets();
    void menuEntries();
    void contextMenuOpensEverywhere_data();
    void contextMenuOpensEverywhere();
    void refreshKeepsTextsAndCaptions();
    void drag_data();
    void drag();
    void releaseEndsDrag();
    void menuEndsDrag();
    void fileMd5Hex();
    void minimiseButton();
    void closeButtonEndsEventLoopWithZero();
    void keyboardStartsOnFirstModel();
    void keyboardMovesBetweenModels_data();
    void keyboardMovesBetweenModels();
    void keyboardStartsModel_data();
    void keyboardStartsModel();
    void focusFrameForKeyboardOnly();
    void menuInWindowColours();
    void renderedLooks_data();
    void renderedLooks();

private:
    // Owned by the fixture: set in init(), deleted and cleared in cleanup(). It has no parent that
    // would delete it.
    MainWindow *m_window = nullptr;
};

void TestMainWindow::init()
{
    m_window = new MainWindow;
    m_window->show();
    // Grabs, global positions and mouse events need a window that is really on the screen. If the
    // wait fails here, QtTest does not run the test function for this row.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindow::cleanup()
{
    delete m_window;
    // Leaves no dangling pointer between rows; deleting a null pointer would do nothing.
    m_window = nullptr;
}

void TestMainWindow::windowFrame()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("VXRTUNE"));
    QCOMPARE(m_window->size(), QSize(1000, 600));
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QVERIFY(m_window->isWindow());
    // Masks out the window type, which is compared on its own below, so that only the hint bits
    // remain.
    const Qt::WindowFlags hints = m_window->windowFlags() & ~Qt::WindowType_Mask;
    // Compared as a whole number: a hint that is added fails the test as surely as one that is
    // lost.
    QCOMPARE(int(hints), 0xE800);
    QCOMPARE(m_window->windowType(), Qt::Window);
    QVERIFY(m_window->centralWidget());
    QCOMPARE(m_window->centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // The central widget fills the window from its origin, so a point in it has the same
    // coordinates in the window. The pixel checks rely on this when they add up title-strip button
    // positions.
    QCOMPARE(m_window->centralWidget()->geometry(), QRect(0, 0, 1000, 600));
}

// One row per named widget on the central widget. The alignment column counts for labels only, so
// the button rows carry a 0 that is not compared.
void TestMainWindow::formWidgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("text");

    const int centred = int(Qt::AlignHCenter | Qt::AlignVCenter);
    const int hand = int(Qt::PointingHandCursor);
    const int arrow = int(Qt::ArrowCursor);
    QTest::newRow("close") << "QBtn_Close"
                           << "QPushButton" << QRect(970, 10, 20, 20) << 0 << hand << "";
    QTest::newRow("waiting") << "label_waiting"
                             << "QLabel" << QRect(340, 360, 321, 31) << centred << arrow
                             << QStringLiteral("请稍后...");
    QTest::newRow("minimise") << "QBtn_mini"
                              << "QPushButton" << QRect(940, 10, 20, 20) << 0 << hand << "";
    QTest::newRow("options") << "QBtn_about"
                             << "QPushButton" << QRect(10, 0, 40, 40) << 0 << hand << "";
    QTest::newRow("heading") << "label_selectMAC"
                             << "QLabel" << QRect(380, 280, 231, 51) << centred << arrow
                             << QStringLiteral("请选择机型");
    QTest::newRow("english heading")
        << "label_EN_SelectModel"
        << "QLabel" << QRect(330, 320, 331, 31) << centred << arrow << "Please select model";
}

void TestMainWindow::formWidgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(int, alignment);
    QFETCH(int, cursor);
    QFETCH(QString, text);

    auto *widget = m_window->findChild<QWidget *>(name);
    QVERIFY(widget);
    // The exact class name from the meta-object: a subclass with its own Q_OBJECT would fail here,
    // although a cast to the base class would accept it.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget(), m_window->centralWidget());
    // Relative to the parent, which the check before has shown to be the central widget.
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(int(widget->cursor().shape()), cursor);
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(int(label->alignment()), alignment);
        QCOMPARE(label->text(), text);
    } else {
        // The cast cannot give null here: the class name has already matched the row, and the rows
        // that are not labels name QPushButton.
        QCOMPARE(qobject_cast<QPushButton *>(widget)->text(), text);
    }
    // Only the waiting label starts hidden.
    QCOMPARE(widget->isVisible(), name != QLatin1String("label_waiting"));
}

// The positions form a grid of three columns 310 pixels apart and two rows 75 apart, filled row by
// row: index i sits at x = 100 + 310 * (i % 3), y = 420 + 75 * (i / 3). Index 5 gives 100 + 620 =
// 720 and 420 + 75 = 495.
void TestMainWindow::modelButtonsLayout_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("position");

    QTest::newRow("0") << 0 << VXRTUNE_MODEL_1 << QPoint(100, 420);
    QTest::newRow("1") << 1 << VXRTUNE_MODEL_2 << QPoint(410, 420);
    QTest::newRow("2") << 2 << VXRTUNE_MODEL_3 << QPoint(720, 420);
    QTest::newRow("3") << 3 << VXRTUNE_MODEL_4 << QPoint(100, 495);
    QTest::newRow("4") << 4 << VXRTUNE_MODEL_5 << QPoint(410, 495);
    QTest::newRow("5") << 5 << VXRTUNE_MODEL_6 << QPoint(720, 495);
}

void TestMainWindow::modelButtonsLayout()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QPoint, position);

    const QList<QPushButton *> buttons = modelButtons(*m_window);
    // Has to come before the indexed access, since at() needs an index inside the list.
    QCOMPARE(buttons.size(), 6);
    QPushButton *button = buttons.at(index);
    QCOMPARE(button->text(), caption);
    // The caption is held against two sources, the fixed model names in the row and the program's
    // own list, so both must keep the same order.
    QCOMPARE(button->text(), g_ModelList.at(index));
    QCOMPARE(button->geometry(), QRect(position, QSize(172, 64)));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(button->isVisible());
    QVERIFY(button->styleSheet().startsWith(QStringLiteral(
        "QPushButton{background:url(:/Images/Btn_Normal) no-repeat;font-size:22px;")));
}

// The texts of a window nobody has touched: Chinese labels, and a menu whose first entry reads
// "English".
void TestMainWindow::sourceTexts()
{
    auto *menu = m_window->findChild<QMenu *>();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("English"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("关于"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("label_waiting"))->text(),
             QStringLiteral("请稍后..."));
}

// The window's sheet is checked by its beginning, one rule inside and its end, which leaves room
// for other rules between them. The label and button sheets are compared in full, so even a
// changed space or semicolon fails.
void TestMainWindow::styleSheets()
{
    const QString window = m_window->styleSheet();
    QVERIFY(window.startsWith(
        QStringLiteral("#MainWindow{background:url(:/Images/CH_Main) no-repeat;}")));
    QVERIFY(window.contains(QStringLiteral("*{font-family: 'Microsoft YaHei','Arial';}")));
    QVERIFY(window.endsWith(QStringLiteral("QLabel#label_waiting{color:#f00;font-size:12px;}")));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("label_selectMAC"))->styleSheet(),
             QStringLiteral("color:#fff;font-size:22px;font-weight:200;"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("label_EN_SelectModel"))->styleSheet(),
             QStringLiteral("color:#fff;font-size:16px;font-family:'Arial'"));
    const struct
    {
        const char *name;
        const char *normal;
        const char *hover;
    } buttons[] = {
        {"QBtn_about", "OptionMenu_Normal.bmp", "OptionMenu_Focus.bmp"},
        {"QBtn_mini", "Min_Normal.bmp", "Min_Focus.bmp"},
        {"QBtn_Close", "close_normal.bmp", "close_focus.bmp"},
    };
    for (const auto &b : buttons) {
        const QString name = QString::fromLatin1(b.name);
        const QString sheet = m_window->findChild<QPushButton *>(name)->styleSheet();
        // The run of spaces is part of the expected text. The three-argument arg() fills all the
        // places in one pass and %1 occurs twice: for QBtn_mini both selectors become #QBtn_mini,
        // with Min_Normal.bmp in the first rule and Min_Focus.bmp in the hover rule.
        QCOMPARE(sheet,
                 QStringLiteral("#%1{background:url(:/Images/%2) no-repeat;border:none;}"
                                "                                    "
                                "#%1:hover{background:url(:/Images/%3) no-repeat;}")
                     .arg(name, QString::fromLatin1(b.normal), QString::fromLatin1(b.hover)));
    }
}

void TestMainWindow::menuEntries()
{
    auto *menu = m_window->findChild<QMenu *>();
    QVERIFY(menu);
    // As a child of the window the menu is destroyed along with it, and findChild() can reach it
    // from the other tests.
    QCOMPARE(menu->parentWidget(), m_window);
    QVERIFY(!menu->isVisible());
}

void TestMainWindow::contextMenuOpensEverywhere_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("background") << "centralWidget";
    QTest::newRow("heading") << "label_selectMAC";
    QTest::newRow("options button") << "QBtn_about";
    QTest::newRow("close button") << "QBtn_Close";
    // Not an object name: the test function turns "model" into the first model button.
    QTest::newRow("model button") << "model";
}

// Sends the request to the widget itself. Qt passes a context-menu event on to the parent while it
// is ignored, so the test shows that it leads to the menu from each of these starting points,
// buttons included.
void TestMainWindow::contextMenuOpensEverywhere()
{
    QFETCH(QString, target);
    QWidget *widget = target == QLatin1String("model") ? modelButtons(*m_window).first()
                                                       : m_window->findChild<QWidget *>(target);
    QVERIFY(widget);

    const QPoint local(widget->width() / 2, widget->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, widget->mapToGlobal(local));
    QApplication::sendEvent(widget, &event);

    auto *menu = m_window->findChild<QMenu *>();
    // Polls, so the menu may also open from a later turn of the event loop.
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("English"));
    menu->hide();
    // A right press is no drag.
    sendMouse(widget, QEvent::MouseButtonPress, local, Qt::RightButton, Qt::RightButton);
    // Taken after the right press; the move that follows reports the right button as held and must
    // leave the window here.
    const QPoint before = m_window->pos();
    sendMouse(widget, QEvent::MouseMove, local + QPoint(30, 30), Qt::NoButton, Qt::RightButton);
    QCOMPARE(m_window->pos(), before);
}

// Two refreshes in a row must end in the same texts as none. The slot is called by name, and
// invokeMethod() returns false if the meta-object does not know it. Window and test share a
// thread, so the call has finished when it returns.
void TestMainWindow::refreshKeepsTextsAndCaptions()
{
    QVERIFY(QMetaObject::invokeMethod(m_window, "RefreshUI"));
    QVERIFY(QMetaObject::invokeMethod(m_window, "RefreshUI"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("VXRTUNE"));
    const QList<QPushButton *> buttons = modelButtons(*m_window);
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons.at(i)->text(), g_ModelList.at(i));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("label_selectMAC"))->text(),
             QStringLiteral("请选择机型"));
    QVERIFY(!m_window->findChild<QLabel *>(QStringLiteral("label_waiting"))->isVisible());
}

// Labels and background let a left press through to the window and so move it; buttons keep the
// press for themselves. The right and middle buttons do not drag even on the background.
void TestMainWindow::drag_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");

    QTest::newRow("left on background") << "centralWidget" << int(Qt::LeftButton) << true;
    QTest::newRow("left on heading") << "label_selectMAC" << int(Qt::LeftButton) << true;
    QTest::newRow("left on english heading")
        << "label_EN_SelectModel" << int(Qt::LeftButton) << true;
    QTest::newRow("right on background") << "centralWidget" << int(Qt::RightButton) << false;
    QTest::newRow("middle on background") << "centralWidget" << int(Qt::MiddleButton) << false;
    QTest::newRow("left on close button") << "QBtn_Close" << int(Qt::LeftButton) << false;
    QTest::newRow("left on options button") << "QBtn_about" << int(Qt::LeftButton) << false;
    QTest::newRow("left on model button") << "model" << int(Qt::LeftButton) << false;
}

// Presses at one point, moves by a fixed offset and compares the window's position. In the rows
// that move, the offset must arrive unchanged: neither scaled nor shortened by a start distance.
void TestMainWindow::drag()
{
    QFETCH(QString, target);
    QFETCH(int, button);
    QFETCH(bool, moves);

    QWidget *widget = target == QLatin1String("model") ? modelButtons(*m_window).at(4)
                                                       : m_window->findChild<QWidget *>(target);
    QVERIFY(widget);
    // A button that gets the press keeps it; stop it from acting on release.
    if (auto *pushButton = qobject_cast<QPushButton *>(widget))
        pushButton->blockSignals(true);

    const auto mouseButton = Qt::MouseButton(button);
    const QPoint pressed(3, 4);
    // Worked out before the move, in window coordinates. These stay the same while the window
    // travels, so mapping the point back to the screen afterwards tells where the pressed spot has
    // gone.
    const QPoint windowPointBefore = widget->mapTo(m_window, pressed);
    const QPoint before = m_window->pos();
    sendMouse(widget, QEvent::MouseButtonPress, pressed, mouseButton, mouseButton);
    const QPoint cursorStart = widget->mapToGlobal(pressed);
    const QPoint delta(37, -21);
    // The screen position is passed explicitly, as the window may move during the event and a
    // position derived from the widget afterwards would be a different one.
    sendMouseMove(widget, pressed + delta, cursorStart + delta, mouseButton);

    if (moves) {
        QCOMPARE(m_window->pos(), before + delta);
        // The pressed point stays under the cursor.
        QCOMPARE(m_window->mapToGlobal(windowPointBefore), cursorStart + delta);
    } else {
        QCOMPARE(m_window->pos(), before);
    }
    // Completes the gesture in the rows without a drag too, so no button is left pressed.
    sendMouse(widget, QEvent::MouseButtonRelease, pressed + delta, mouseButton, Qt::NoButton);
}

// Two ways in which a move must be without effect: after a release, even though the left button is
// still reported as held, and during a fresh press, when no button is reported as held. Both are
// measured against the same position.
void TestMainWindow::releaseEndsDrag()
{
    QWidget *background = m_window->centralWidget();
    sendMouse(background, QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton,
              Qt::LeftButton);
    // Releasing another button ends the drag just the same.
    sendMouse(background, QEvent::MouseButtonRelease, QPoint(200, 200), Qt::RightButton,
              Qt::LeftButton);
    const QPoint before = m_window->pos();
    sendMouse(background, QEvent::MouseMove, QPoint(250, 250), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(m_window->pos(), before);

    // A move without any button held does nothing even while dragging.
    sendMouse(background, QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton,
              Qt::LeftButton);
    sendMouse(background, QEvent::MouseMove, QPoint(260, 260), Qt::NoButton, Qt::NoButton);
    QCOMPARE(m_window->pos(), before);
}

// Opening the menu must end a running drag by itself, because the release that would normally do
// it does not arrive. The test therefore sends no release at all.
void TestMainWindow::menuEndsDrag()
{
    QWidget *background = m_window->centralWidget();
    sendMouse(background, QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton,
              Qt::LeftButton);
    sendMouse(background, QEvent::MouseMove, QPoint(210, 205), Qt::NoButton, Qt::LeftButton);
    // Read after the drag step, so the final comparison is with the place the drag had reached,
    // not with where the window started.
    const QPoint dragged = m_window->pos();

    // A right press during the drag: the window system follows it with a
    // context-menu request, and the menu that opens takes the pointer, so
    // the window never sees the releases.
    sendMouse(background, QEvent::MouseButtonPress, QPoint(210, 205), Qt::RightButton,
              Qt::LeftButton | Qt::RightButton);
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(210, 205),
                              background->mapToGlobal(QPoint(210, 205)));
    QApplication::sendEvent(background, &request);
    auto *menu = m_window->findChild<QMenu *>();
    QTRY_VERIFY(menu->isVisible());
    menu->hide();

    // A later move with the middle button held moves nothing.
    sendMouse(background, QEvent::MouseMove, QPoint(260, 250), Qt::NoButton, Qt::MiddleButton);
    QCOMPARE(m_window->pos(), dragged);
}

void TestMainWindow::fileMd5Hex()
{
    // The window's digest is the file work's, for bundle and disk paths alike.
    const QString entry = QStringLiteral(":/exe/" VXRTUNE_MODEL_4 ".exe");
    QCOMPARE(MainWindow::FileMd5Hex(entry), BundleDigests::md5Hex(entry));
    QCOMPARE(MainWindow::FileMd5Hex(entry), BundleDigests::digestOf(entry));
    // The well-known MD5 of no data at all. A file that cannot be opened gives this value and not
    // an empty string, so the digest alone does not tell a missing file from an empty one.
    QCOMPARE(MainWindow::FileMd5Hex(QStringLiteral("/no/such/file")),
             QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

void TestMainWindow::minimiseButton()
{
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("QBtn_mini")),
                      Qt::LeftButton);
    // Window states are flags, so the bit is tested and not the whole value. It is polled because
    // the change may come back from the window system later.
    QTRY_VERIFY(m_window->windowState() & Qt::WindowMinimized);
}

void TestMainWindow::closeButtonEndsEventLoopWithZero()
{
    auto *close = m_window->findChild<QPushButton *>(QStringLiteral("QBtn_Close"));
    // A zero timer fires only once an event loop runs, so the click happens inside exec() below.
    // Clicking before exec() would ask a loop to quit that has not started.
    QTimer::singleShot(0, close, [close] { QTest::mouseClick(close, Qt::LeftButton); });
    // Fails the test rather than hanging if the button does nothing.
    QTimer guard;
    guard.setSingleShot(true);
    // Any exit code other than 0 would do: it makes the comparison below fail. The connection ends
    // with the timer, which is local to this function.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    // The window is left to its owner to destroy.
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::keyboardStartsOnFirstModel()
{
    // Until the window is active the application has no focus widget to report, and the comparison
    // below would be with null.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QCOMPARE(QApplication::focusWidget(), modelButtons(*m_window).first());
    // The title-strip buttons are for the mouse only: no key press at
    // start-up can reach the close button.
    for (const char *name : {"QBtn_Close", "QBtn_mini", "QBtn_about"}) {
        auto *button = m_window->findChild<QPushButton *>(QLatin1String(name));
        QVERIFY(button);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
}

// Indexes run along the upper row 0 to 2, then the lower row 3 to 5. Right and Left step by one
// through all six and wrap, crossing from row to row: 2 goes to 3, and 0 goes back to 5. Up and
// Down both come to (i + 3) % 6, as there are just two rows: Down from 4 gives 7 % 6 = 1.
void TestMainWindow::keyboardMovesBetweenModels_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");

    QTest::newRow("Tab") << 0 << int(Qt::Key_Tab) << 0 << 1;
    QTest::newRow("Tab from the last model") << 5 << int(Qt::Key_Tab) << 0 << 0;
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    QTest::newRow("Shift+Tab from the first")
        << 0 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 5;
    QTest::newRow("Right") << 0 << int(Qt::Key_Right) << 0 << 1;
    QTest::newRow("Right at the row's end") << 2 << int(Qt::Key_Right) << 0 << 3;
    QTest::newRow("Left from the first") << 0 << int(Qt::Key_Left) << 0 << 5;
    QTest::newRow("Down") << 1 << int(Qt::Key_Down) << 0 << 4;
    QTest::newRow("Down from the lower row") << 4 << int(Qt::Key_Down) << 0 << 1;
    QTest::newRow("Up from the upper row") << 2 << int(Qt::Key_Up) << 0 << 5;
    // Arrow keys on the keypad carry a modifier too; it must not make them count as a chord.
    QTest::newRow("keypad Up") << 3 << int(Qt::Key_Up) << int(Qt::KeypadModifier) << 0;
}

void TestMainWindow::keyboardMovesBetweenModels()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);

    QVERIFY(QTest::qWaitForWindowActive(m_window));
    const QList<QPushButton *> buttons = modelButtons(*m_window);
    // Only sets up the starting point, with a reason that is not a keyboard one, so the mark
    // checked below has to come from the key press.
    buttons.at(from)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(buttons.at(from), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QApplication::focusWidget(), buttons.at(to));
    // Arrived by keyboard: the frame marks it.
    auto *frame = m_window->findChild<QFrame *>(QStringLiteral("keyboardFocusFrame"));
    QVERIFY(frame && frame->isVisible());
    QVERIFY(frame->geometry().contains(buttons.at(to)->geometry()));
    // Buttons in neighbouring rows are 11 pixels apart (420 + 64 = 484 against 495), so a frame
    // reaching out further than that would touch the button just left in the Up and Down rows. A
    // row that stays in place would be exempt.
    QVERIFY(!frame->geometry().intersects(buttons.at(from)->geometry()) || from == to);
}

void TestMainWindow::keyboardStartsModel_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("starts");

    // The keypad's Enter arrives with this modifier, so it has to be tolerated on its own, but
    // must not hide a Shift pressed with it.
    const int keypad = int(Qt::KeypadModifier);
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << true;
    // Input-method switches and other chords: nothing starts.
    QTest::newRow("Ctrl+Space") << int(Qt::Key_Space) << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+Space") << int(Qt::Key_Space) << int(Qt::AltModifier) << false;
    QTest::newRow("Super+Space") << int(Qt::Key_Space) << int(Qt::MetaModifier) << false;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Shift+Space")
        << int(Qt::Key_Space) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << int(Qt::AltModifier) << false;
    // The brackets are needed: << binds tighter than |, so without them only the Shift value would
    // go into the column.
    QTest::newRow("Shift+keypad Enter")
        << int(Qt::Key_Enter) << (int(Qt::ShiftModifier) | keypad) << false;
}

void TestMainWindow::keyboardStartsModel()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, starts);

    QVERIFY(QTest::qWaitForWindowActive(m_window));
    const QList<QPushButton *> buttons = modelButtons(*m_window);
    // The click itself is tst_launch's business; here only that it comes.
    for (QPushButton *button : buttons)
        disconnect(button, nullptr, m_window, nullptr);
    // The keys go to index 2. Index 0 is watched as well because the focus starts there: a key
    // handled for the wrong button would show up as its click.
    QSignalSpy third(buttons.at(2), &QPushButton::clicked);
    QSignalSpy others(buttons.at(0), &QPushButton::clicked);
    buttons.at(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons.at(2), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (starts) {
        // Enter's click comes at the end of an animation, not within the key event, hence the
        // polling.
        QTRY_COMPARE(third.count(), 1);
    } else {
        // Enter's click is animated: give it the time it would take.
        QTest::qWait(300);
        QCOMPARE(third.count(), 0);
        // No click is not enough: a refused chord must not leave the button looking pressed
        // either.
        QVERIFY(!buttons.at(2)->isDown());
        // The chord's keys let go one by one: the Space that comes up last,
        // without its modifier, clicks nothing either.
        QTest::keyPress(buttons.at(2), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::keyRelease(buttons.at(2), Qt::Key(key), Qt::NoModifier);
        QTest::qWait(300);
        QCOMPARE(third.count(), 0);
    }
    QCOMPARE(others.count(), 0);
    // Holds for every row: neither a start nor a refused chord moves the focus.
    QCOMPARE(QApplication::focusWidget(), buttons.at(2));
}

// Walks one window through its states in order: unmarked at the start, marked after Tab, unmarked
// after a mouse press, marked again after an arrow key, unmarked after a click on a model. The
// first grab serves as the reference for the later ones.
void TestMainWindow::focusFrameForKeyboardOnly()
{
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    const QList<QPushButton *> buttons = modelButtons(*m_window);
    auto *frame = m_window->findChild<QFrame *>(QStringLiteral("keyboardFocusFrame"));
    QVERIFY(frame);
    // At start-up the focus is on the first model, unmarked.
    QVERIFY(frame->isHidden());
    // Image and window coordinates agree as long as the device pixel ratio is 1, which the pixel
    // positions below take for granted.
    const QImage atStart = m_window->grab().toImage();

    QTest::keyClick(buttons.at(0), Qt::Key_Tab);
    QVERIFY(frame->isVisible());
    const QImage marked = m_window->grab().toImage();
    // A green ring just outside the button, none inside it.
    const QRect button = buttons.at(1)->geometry();
    // Three pixels left of the second button at half its height: with the button at x = 410 that
    // is x = 407, outside the button but on the ring.
    QCOMPARE(QColor(marked.pixel(button.left() - 3, button.center().y())),
             QColor(0xB7, 0xD7, 0x7E));
    QCOMPARE(marked.pixel(button.center()), atStart.pixel(button.center()));

    // A mouse press takes the mark away: the window looks as it did.
    QTest::mousePress(m_window->centralWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseRelease(m_window->centralWidget(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(200, 200));
    QVERIFY(frame->isHidden());
    // The whole picture has to match, so besides the ring no other trace of focus may show on any
    // button, although Tab had taken the focus on to the second model.
    QCOMPARE(m_window->grab().toImage(), atStart);

    // So does a press on a model button, which takes the focus by mouse.
    QTest::keyClick(buttons.at(1), Qt::Key_Right);
    QVERIFY(frame->isVisible());
    // Cuts the buttons off from the window's own handlers, so the click below moves the focus
    // without starting anything there.
    for (QPushButton *b : buttons)
        disconnect(b, nullptr, m_window, nullptr);
    QTest::mouseClick(buttons.at(4), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), buttons.at(4));
    QVERIFY(frame->isHidden());
}

void TestMainWindow::menuInWindowColours()
{
    auto *menu = m_window->findChild<QMenu *>();
    QVERIFY(menu);
    // popup() returns at once, where exec() would hold the test until the menu closed.
    menu->popup(m_window->mapToGlobal(QPoint(200, 200)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // Highlights the first entry without a pointer over it, so one grab shows both an active and
    // an inactive entry.
    menu->setActiveAction(menu->actions().at(0));
    const QImage image = menu->grab().toImage();
    menu->hide();

    // Given in the menu's own coordinates, which are also those of the grabbed image.
    const QRect first = menu->actionGeometry(menu->actions().at(0));
    const QRect second = menu->actionGeometry(menu->actions().at(1));
    // Dark ground, the green under the active entry, light text on the ground.
    QCOMPARE(QColor(image.pixel(second.left() + 2, second.center().y())), QColor(0x26, 0x26, 0x26));
    QCOMPARE(QColor(image.pixel(first.left() + 2, first.center().y())), QColor(0xB7, 0xD7, 0x7E));
    // Counts bright pixels in the inactive entry. The ground 0x26 has a grey value of 38 and even
    // the highlight green comes to only about 190, so neither passes 200: what is counted has to
    // be lighter drawing, such as the text.
    int light = 0;
    for (int y = second.top(); y <= second.bottom(); ++y)
        for (int x = second.left(); x <= second.right(); ++x)
            light += qGray(image.pixel(x, y)) > 200;
    QVERIFY2(light > 10, qPrintable(QStringLiteral("%1 light pixels").arg(light)));
}

// Each row pairs a point in the window with the point of the image that should appear there.
// Images are drawn unscaled from the widget's top left corner, so the window point is that corner
// plus the image point: (15, 32) on the button at (410, 420) lands at (425, 452). For the window's
// background the two are equal.
void TestMainWindow::renderedLooks_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QPoint>("windowPoint");
    QTest::addColumn<QPoint>("imagePoint");
    QTest::addColumn<bool>("hovered");

    // Points away from captions, where each image is opaque.
    QTest::newRow("title strip") << ":/Images/CH_Main.png" << QPoint(500, 20) << QPoint(500, 20)
                                 << false;
    QTest::newRow("title strip left")
        << ":/Images/CH_Main.png" << QPoint(300, 5) << QPoint(300, 5) << false;
    QTest::newRow("button face") << ":/Images/Btn_Normal.png" << QPoint(100 + 15, 420 + 32)
                                 << QPoint(15, 32) << false;
    QTest::newRow("button face right")
        << ":/Images/Btn_Normal.png" << QPoint(720 + 160, 495 + 32) << QPoint(160, 32) << false;
    QTest::newRow("hovered button face")
        << ":/Images/Btn_Focus.png" << QPoint(410 + 15, 420 + 32) << QPoint(15, 32) << true;
    QTest::newRow("close cross") << ":/Images/close_normal.bmp" << QPoint(970 + 10, 10 + 10)
                                 << QPoint(10, 10) << false;
    QTest::newRow("minimise bar") << ":/Images/Min_Normal.bmp" << QPoint(940 + 10, 10 + 10)
                                  << QPoint(10, 10) << false;
}

void TestMainWindow::renderedLooks()
{
    QFETCH(QString, image);
    QFETCH(QPoint, windowPoint);
    QFETCH(QPoint, imagePoint);
    QFETCH(bool, hovered);

    if (hovered) {
        QWidget *button = m_window->childAt(windowPoint);
        QVERIFY(qobject_cast<QPushButton *>(button));
        // A real cursor move, so the application tracks the button as hovered.
        QTest::mouseMove(button, button->mapFrom(m_window, windowPoint));
        // The hover state changes when the move has been processed, so the grab has to wait for
        // it; otherwise it could still show the normal face.
        QTRY_VERIFY(button->underMouse());
    }
    const QImage source(image);
    // An image that failed to load has no pixels to compare.
    QVERIFY(!source.isNull());
    // A translucent source pixel would be blended with what lies beneath it, and the colour on the
    // screen would no longer equal the one in the image.
    QCOMPARE(qAlpha(source.pixel(imagePoint)), 255);
    const QImage shown = m_window->grab().toImage();
    // Compared as #rrggbb text, which leaves alpha out and prints readable colours when the check
    // fails.
    QCOMPARE(pixelOf(shown, windowPoint).name(), pixelOf(source, imagePoint).name());
}

VXRTUNE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
