/*
 * Centres a window at its first show and keeps it within the free area of its screen from then on.
 * The event filter drives this: the first Show places the window and starts watching that screen,
 * and a later screen change restores the size taken at construction and moves the watch along. A
 * change of the watched area leads to keepInside(), which shares its clamping with the centring.
 */
#include "gui/windowplacement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// One axis: centred or clamped where the window fits, else its far end
// (right for x: the close button) or its near end (top for y: the title
// strip) at the area's edge.
int placeOnAxis(int areaStart, int areaLength, int length, int wanted, bool keepFarEnd)
{
    // This test also keeps the clamp's bounds in order. In an area of 1920 from 0, a length of
    // 1000 wanted at 1500 lands at 920; a length of 2000 gets -80 with the far end kept, else 0.
    if (length <= areaLength)
        return std::clamp(wanted, areaStart, areaStart + areaLength - length);
    return keepFarEnd ? areaStart + areaLength - length : areaStart;
}

} // namespace

WindowPlacement::WindowPlacement(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_size(window->size())
{
    // Has to be in place before the window is first shown, as the placement hangs on that Show
    // event.
    window->installEventFilter(this);
}

QScreen *WindowPlacement::startScreen()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

QPoint WindowPlacement::centredIn(const QRect &available, const QSize &size)
{
    const QPoint centred(available.x() + (available.width() - size.width()) / 2,
                         available.y() + (available.height() - size.height()) / 2);
    // Matters for a window larger than the area: 2000 in 1920 centres at -40, which would cut off
    // both ends.
    return keptInside(available, QRect(centred, size));
}

QPoint WindowPlacement::keptInside(const QRect &available, const QRect &frame)
{
    return QPoint(placeOnAxis(available.x(), available.width(), frame.width(), frame.x(), true),
                  placeOnAxis(available.y(), available.height(), frame.height(), frame.y(), false));
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Later shows, after a hide for instance, leave the window where the user put it.
        if (!m_placed) {
            m_placed = true;
            QScreen *screen = startScreen();
            if (screen)
                m_window->move(centredIn(screen->availableGeometry(), m_size));
            followScreen(screen);
        }
        break;
    case QEvent::ScreenChangeInternal:
        if (m_placed) {
            if (m_window->size() != m_size)
                m_window->resize(m_size);
            followScreen(m_window->screen());
        }
        break;
    default: break;
    }
    // The events are only observed; false lets the window handle them as usual.
    return false;
}

void WindowPlacement::followScreen(QScreen *screen)
{
    // One screen is watched at a time. On the first call the connection is still empty and
    // disconnect() does nothing.
    disconnect(m_areaWatch);
    if (screen)
        m_areaWatch =
            connect(screen, &QScreen::availableGeometryChanged, this, &WindowPlacement::keepInside);
}

void WindowPlacement::keepInside()
{
    if (QScreen *screen = m_window->screen())
        m_window->move(keptInside(screen->availableGeometry(), m_window->frameGeometry()));
}
