#pragma once

#include <QObject>
#include <QVector>

class QPushButton;

// Keyboard use of the model buttons, laid out in rows: the arrow keys move
// the focus between them (left and right along the order, up and down by a
// row, wrapping round), and Enter starts the focused model as Space does.
// A push button outside a dialog ignores both, so they are taken here,
// before the button sees them.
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
