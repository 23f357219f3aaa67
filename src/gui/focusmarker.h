#pragma once

#include <QObject>
#include <QVector>

class QFrame;
class QPushButton;
class QWidget;

// Marks the model button that has the keyboard focus with a green frame
// around it, drawn by a frame widget of its own so that the buttons keep
// their style sheets. The mark shows only after the focus has moved by
// keyboard (Tab, Shift+Tab, the arrow keys); a mouse press on the window
// takes it away, so a mouse user never sees it.
class FocusMarker : public QObject
{
    Q_OBJECT

public:
    FocusMarker(QWidget *window, const QVector<QPushButton *> &buttons);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QWidget *m_window;
    QVector<QPushButton *> m_buttons;
    QFrame *m_frame;
    bool m_keyboard = false;
};
