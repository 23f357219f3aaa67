#include "gui/windowfront.h"

#include <QApplication>
#include <QWidget>

WindowFront::WindowFront(QWidget *window)
    : QObject(window)
    , m_window(window)
{}

void WindowFront::bringToFront()
{
    // showNormal() only for a minimised window: the window keeps the state
    // it has otherwise.
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    // On Windows this takes the foreground only because the start that asked
    // allowed it (SingleInstance::askToShow).
    m_window->activateWindow();
    // An open dialog (About, a box) stays above the window it blocks: without
    // a window manager to keep it there, the raised window would bury it and
    // take no clicks until Escape.
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}
