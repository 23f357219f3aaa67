/*
 * Checks that a WindowFront makes its window visible, active and unminimised again with its
 * geometry unchanged. The data function supplies one row per starting state, and the test body
 * runs once for each.
 */
#include "testenv.h"
#include "gui/windowfront.h"

#include <QWidget>

class TestWindowFront : public QObject
{
    Q_OBJECT

private slots:
    void bringsBackAtItsOwnSizeAndPlace_data();
    void bringsBackAtItsOwnSizeAndPlace();
};

void TestWindowFront::bringsBackAtItsOwnSizeAndPlace_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("shown behind others") << "shown";
}

void TestWindowFront::bringsBackAtItsOwnSizeAndPlace()
{
    QFETCH(QString, before);

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(400, 240);
    window.move(30, 40);
    auto *front = new WindowFront(&window);
    QCOMPARE(front->parent(), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Read only after exposure, because the window system may still settle the position while the
    // window is being mapped.
    const QRect placed = window.geometry();
    if (before == QLatin1String("minimised"))
        window.showMinimized();

    front->bringToFront();
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.isActiveWindow());
    QCOMPARE(window.geometry(), placed);
}

VXRTUNE_TEST_MAIN(TestWindowFront)

#include "tst_windowfront.moc"
