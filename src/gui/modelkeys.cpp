#include "gui/modelkeys.h"

#include <QKeyEvent>
#include <QPushButton>

ModelKeys::ModelKeys(const QVector<QPushButton *> &buttons, int columns, QObject *parent)
    : QObject(parent)
    , m_buttons(buttons)
    , m_columns(columns)
{
    for (QPushButton *button : m_buttons)
        button->installEventFilter(this);
}

bool ModelKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int index = m_buttons.indexOf(static_cast<QPushButton *>(watched));
    auto *key = static_cast<QKeyEvent *>(event);
    if (index < 0)
        return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        // The button presses itself on any Space and clicks when it comes
        // up: a modified one never reaches it, so it is never down.
        return key->key() == Qt::Key_Space || key->key() == Qt::Key_Select;
    }

    const int count = m_buttons.size();
    int next = -1;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: m_buttons.at(index)->animateClick(); return true;
    case Qt::Key_Right: next = index + 1; break;
    case Qt::Key_Left: next = index - 1; break;
    case Qt::Key_Down: next = index + m_columns; break;
    case Qt::Key_Up: next = index - m_columns; break;
    default: return false;
    }
    // A keyboard move, as Tab is: the focus marker shows it.
    m_buttons.at((next + count) % count)->setFocus(Qt::TabFocusReason);
    return true;
}
