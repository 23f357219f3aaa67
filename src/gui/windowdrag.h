#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Drag-to-move for frameless windows: a left-button press on the window's
// surface starts a drag, moves with a button held keep the pressed point
// under the cursor, and any release ends the drag.
class WindowDrag
{
public:
    void press(QWidget *window, QMouseEvent *event);
    void move(QWidget *window, QMouseEvent *event);
    void release();

    bool isDragging() const { return m_dragging; }
    QPoint offset() const { return m_dragOffset; }

private:
    bool m_dragging = false;
    QPoint m_dragOffset;
};
