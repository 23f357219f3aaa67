#pragma once

#include <QEvent>
#include <QList>
#include <QPoint>
#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

// Driving the launcher's windows as a user would, for the gui tests, the
// click driver and the benchmarks.

// The main window's button of a model, found by its caption; null when
// there is none.
QPushButton *modelButton(QWidget *window, const QString &model);

// Mouse events as the window system delivers them to the widget under the
// cursor; QTest's own moves carry no buttons, which a drag needs.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               Qt::MouseButtons buttons);
// A move of the cursor to global while buttons are held, seen at local:
// the window being dragged has moved since the press.
void sendMouseMove(QWidget *target, const QPoint &local, const QPoint &global,
                   Qt::MouseButtons buttons);

// The message boxes on screen. A box runs its own event loop, so those who
// watch for one poll from a timer.
QList<QMessageBox *> visibleMessageBoxes();

// Closes a box the way its user would: its OK button, or accept without one.
void pressOk(QMessageBox *box);
