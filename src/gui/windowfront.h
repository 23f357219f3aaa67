#pragma once

#include <QObject>

class QWidget;

// Brings a top-level window to the front when asked (another start of the
// launcher asks): restored if minimised, raised above the others and given
// the keyboard focus, at its own size and place; an open modal dialog comes
// with it, above it.
class WindowFront : public QObject
{
    Q_OBJECT

public:
    // Serves window and becomes its child.
    explicit WindowFront(QWidget *window);

public slots:
    void bringToFront();

private:
    QWidget *m_window;
};
