#include "gui/screenscale.h"
#include "testenv.h"
#include "gui/windowplacement.h"

#include <QScreen>
#include <QWidget>

namespace {

const QSize kWindow(1000, 600);

} // namespace

class TestScreenScale : public QObject
{
    Q_OBJECT

private slots:
    void fittingScale_data();
    void fittingScale();
    void centredIn_data();
    void centredIn();
    void keptInside_data();
    void keptInside();
    void opensCentredOnItsScreen();
    void newScreenGivesBackItsSize();
    void systemScaleOfThePlatform();
};

void TestScreenScale::fittingScale_data()
{
    QTest::addColumn<double>("system");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<double>("expected");

    // Windows' own steps on the laptops people have, a task bar taken off.
    QTest::newRow("100 %, 1920 x 1080") << 1.0 << QSize(1920, 1040) << 1.0;
    QTest::newRow("125 %, 1920 x 1080") << 1.25 << QSize(1920, 1030) << 1.25;
    QTest::newRow("150 %, 1920 x 1080") << 1.5 << QSize(1920, 1020) << 1.5;
    QTest::newRow("175 %, 1920 x 1080: 1050 rows do not fit") << 1.75 << QSize(1920, 1010) << 1.5;
    QTest::newRow("200 %, 1920 x 1080") << 2.0 << QSize(1920, 1000) << 1.5;
    QTest::newRow("200 %, 2560 x 1440") << 2.0 << QSize(2560, 1360) << 2.0;
    QTest::newRow("300 %, 3840 x 2160") << 3.0 << QSize(3840, 2040) << 3.0;
    QTest::newRow("125 %, 1366 x 768: 750 rows do not fit") << 1.25 << QSize(1366, 718) << 1.0;
    // Exactly the window's size fits.
    QTest::newRow("150 %, free area 1500 x 900") << 1.5 << QSize(1500, 900) << 1.5;
    QTest::newRow("150 %, one row short") << 1.5 << QSize(1500, 899) << 1.25;
    QTest::newRow("150 %, one column short") << 1.5 << QSize(1499, 900) << 1.25;
    // Never above the system's scale, never below 1.
    QTest::newRow("110 % takes its quarter down") << 1.1 << QSize(3840, 2040) << 1.0;
    QTest::newRow("240 % takes its quarter down") << 2.4 << QSize(3840, 2040) << 2.25;
    QTest::newRow("75 %: 1") << 0.75 << QSize(1920, 1040) << 1.0;
    QTest::newRow("800 x 600 at 100 %: 1 does not fit") << 1.0 << QSize(800, 560) << 1.0;
    QTest::newRow("800 x 600 at 200 %") << 2.0 << QSize(800, 520) << 1.0;
    QTest::newRow("no free area reported") << 1.5 << QSize() << 1.0;
}

void TestScreenScale::fittingScale()
{
    QFETCH(double, system);
    QFETCH(QSize, available);
    QFETCH(double, expected);
    QCOMPARE(ScreenScale::fittingScale(system, available, kWindow), expected);
}

void TestScreenScale::centredIn_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("fits") << QRect(0, 0, 1920, 1040) << QPoint(460, 220);
    QTest::newRow("fits, task bar at the top") << QRect(0, 40, 1280, 760) << QPoint(140, 120);
    QTest::newRow("fits, second screen") << QRect(1920, 0, 1280, 800) << QPoint(2060, 100);
    QTest::newRow("exactly") << QRect(0, 0, 1000, 600) << QPoint(0, 0);
    // Too narrow: the right end with minimise and close on the screen.
    QTest::newRow("too narrow") << QRect(0, 0, 800, 760) << QPoint(-200, 80);
    QTest::newRow("too narrow, second screen") << QRect(1920, 0, 800, 600) << QPoint(1720, 0);
    // Too low: the title strip at the top.
    QTest::newRow("too low") << QRect(0, 30, 1366, 500) << QPoint(183, 30);
    QTest::newRow("too small both ways") << QRect(0, 0, 800, 560) << QPoint(-200, 0);
}

void TestScreenScale::centredIn()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    QCOMPARE(WindowPlacement::centredIn(available, kWindow), expected);
}

void TestScreenScale::keptInside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");

    // The free area is 1920 x 1040 from the top-left corner.
    QTest::newRow("inside stays") << QRect(QPoint(100, 200), kWindow) << QPoint(100, 200);
    QTest::newRow("off the right") << QRect(QPoint(1500, 100), kWindow) << QPoint(920, 100);
    QTest::newRow("off the left") << QRect(QPoint(-300, 100), kWindow) << QPoint(0, 100);
    QTest::newRow("above") << QRect(QPoint(300, -50), kWindow) << QPoint(300, 0);
    QTest::newRow("under the task bar") << QRect(QPoint(300, 900), kWindow) << QPoint(300, 440);
    QTest::newRow("far away on a screen gone")
        << QRect(QPoint(4000, 3000), kWindow) << QPoint(920, 440);
}

void TestScreenScale::keptInside()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(WindowPlacement::keptInside(QRect(0, 0, 1920, 1040), frame), expected);
}

void TestScreenScale::opensCentredOnItsScreen()
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(600, 400);
    new WindowPlacement(&window);
    QScreen *screen = WindowPlacement::startScreen();
    QVERIFY(screen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.pos(), WindowPlacement::centredIn(screen->availableGeometry(), window.size()));
    QVERIFY(screen->availableGeometry().contains(window.frameGeometry()));

    // Placed once: a window moved by the user stays where it was put when
    // shown again (after a minimise, say).
    window.hide();
    window.move(screen->availableGeometry().topLeft());
    window.show();
    QCOMPARE(window.pos(), screen->availableGeometry().topLeft());
}

void TestScreenScale::newScreenGivesBackItsSize()
{
    // On a screen of another scale the system resizes the window by that
    // screen's scale; the window takes its own size back.
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(kWindow);
    new WindowPlacement(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(1333, 800);
    QEvent screenChanged(QEvent::ScreenChangeInternal);
    QCoreApplication::sendEvent(&window, &screenChanged);
    QCOMPARE(window.size(), kWindow);
}

void TestScreenScale::systemScaleOfThePlatform()
{
    // The offscreen platform reports 100 dpi, a scale between quarter steps:
    // the window stays at 1x.
    QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(ScreenScale::systemScale(screen), screen->logicalDotsPerInchX() / 96);
    QVERIFY(ScreenScale::systemScale(screen) > 1.0);
    QCOMPARE(ScreenScale::systemScale(nullptr), 1.0);
    ScreenScale::fitScreens(kWindow);
    QCOMPARE(screen->devicePixelRatio(), 1.0);
}

VXRTUNE_TEST_MAIN(TestScreenScale)
#include "tst_screenscale.moc"
