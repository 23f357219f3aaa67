/*
 * Finds the launcher's widgets and hands them mouse events through sendEvent, so the handler has
 * finished by the time a call returns.
 */
#include "widgetdriving.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

QPushButton *modelButton(QWidget *window, const QString &model)
{
    // Only the window's own children are searched, and the first with a matching caption wins.
    const QList<QPushButton *> buttons =
        window->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton *button : buttons) {
        if (button->text() == model)
            return button;
    }
    return nullptr;
}

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void sendMouseMove(QWidget *target, const QPoint &local, const QPoint &global,
                   Qt::MouseButtons buttons)
{
    // A move names no button as its cause; the held ones travel in buttons alone.
    QMouseEvent event(QEvent::MouseMove, local, global, Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QList<QMessageBox *> visibleMessageBoxes()
{
    QList<QMessageBox *> boxes;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        // The cast gives null for windows of other kinds.
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

void pressOk(QMessageBox *box)
{
    // button() is null for a box without OK.
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->click();
    else
        box->accept();
}
