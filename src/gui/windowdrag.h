#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Drag-to-move for frameless windows: a left-button press on the window's
// surface starts a drag, moves with a button held keep the pressed point
// under the cursor, and any release ends the drag.
//
// Where the platform can move the window itself (Windows, and X11 under a
// window manager that offers it), the press hands the drag to the system:
// its move follows the pointer across screens of different scales without
// the jumps of a window moved by hand from scaled coordinates, and brings
// the system's own snapping. The system then keeps the pointer until the
// button is released, so no drag of ours is under way.
class WindowDrag
{
public:
    void press(QWidget *window, QMouseEvent *event);
    void move(QWidget *window, QMouseEvent *event);
    void release();

private:
    bool m_dragging = false;
    QPoint m_dragOffset;
};
