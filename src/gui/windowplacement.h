#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Where a fixed-size top-level window stands. Before it is first shown it is
// centred in the free area (the task bar left out) of the screen under the
// mouse pointer, or of the primary screen; when that area changes (a task bar
// moved, a resolution lowered) the window is brought back inside it; after a
// move to a screen of another scale it gets its own size back, since the
// system resizes it by that screen's scale, not by the one chosen for it.
//
// A window larger than the free area keeps its title strip on the screen:
// its top edge at the top, its right edge (with the minimise and close
// buttons) at the right.
class WindowPlacement : public QObject
{
    Q_OBJECT

public:
    // Watches window (and becomes its child), keeping the size it has now.
    explicit WindowPlacement(QWidget *window);

    // The screen a window opens on: the one under the pointer, else the primary.
    static QScreen *startScreen();

    // Top-left corner for a window of size centred in available.
    static QPoint centredIn(const QRect &available, const QSize &size);

    // Top-left corner that brings frame inside available, moving it as little
    // as it can.
    static QPoint keptInside(const QRect &available, const QRect &frame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followScreen(QScreen *screen);
    void keepInside();

    QWidget *m_window;
    QSize m_size;
    bool m_placed = false;
    QMetaObject::Connection m_areaWatch;
};
