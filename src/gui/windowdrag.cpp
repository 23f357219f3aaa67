/*
 * Drags a window by the offset stored at the press, unless the platform takes the move over.
 */
#include "gui/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

void WindowDrag::press(QWidget *window, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QWindow *handle = window->windowHandle();
    if (handle && handle->startSystemMove()) {
        m_dragging = false;
        event->accept();
        return;
    }
    m_dragging = true;
    m_dragOffset = event->globalPos() - window->pos();
    event->accept();
}

void WindowDrag::move(QWidget *window, QMouseEvent *event)
{
    // With no button held the window stays put, even if the release never arrived and m_dragging
    // is still set.
    if (!m_dragging || event->buttons() == Qt::NoButton)
        return;
    window->move(event->globalPos() - m_dragOffset);
    event->accept();
}

void WindowDrag::release()
{
    m_dragging = false;
}
