#pragma once

#include "gui/windowdrag.h"

#include <QDialog>

namespace Ui {
class AboutDlg;
}

// The frameless modal About dialog: version label and copyright notice.
// Its texts are taken from the language in force when it is built.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget *parent = nullptr);
    ~AboutDlg() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void on_QB_CloseDlg_clicked();

private:
    Ui::AboutDlg *ui;
    WindowDrag m_drag;
};
