#pragma once

#include <QObject>
#include <QVector>

class QPushButton;

// Keyboard use of the model buttons, laid out in rows: the arrow keys move
// the focus between them (left and right along the order, up and down by a
// row, wrapping round), and Enter starts the focused model as Space does.
// A push button outside a dialog ignores Enter, so it is taken here, before
// the button sees it. Only a plain Space, Return or Enter starts a model:
// with Ctrl, Alt, Shift or the logo key held, Space switches the input
// method on many desktops, and the button would click on it too.
class ModelKeys : public QObject
{
    Q_OBJECT

public:
    ModelKeys(const QVector<QPushButton *> &buttons, int columns, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVector<QPushButton *> m_buttons;
    int m_columns;
};
