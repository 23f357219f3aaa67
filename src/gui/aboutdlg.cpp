#include "gui/aboutdlg.h"
#include "ui_aboutdlg.h"

#include "core/app/constants.h"
#include "core/app/maker.h"

AboutDlg::AboutDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AboutDlg)
{
    ui->setupUi(this);
    // No window-type flag: without a parent the dialog becomes a plain
    // frameless top-level window.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);

    ui->QWidget_Title_Label->setStyleSheet(QStringLiteral("color:#a9a9a9;font-size:12px;"));
    ui->QLabel_About_softwareTitle->setStyleSheet(QStringLiteral("color:#fff;"));
    ui->QLabel_About_softwareVersion->setStyleSheet(QStringLiteral("color:#848484;"));
    ui->QLabel_About_softwareVersion->setText(g_AppVersion);
    setStyleSheet(QStringLiteral(
        "#AboutDlg{background:url(:/Images/About_BG.bmp) no-repeat;}                        *{font-family: 'Arial';font-size:12px;}"));
    // The same notice as the executable's version record.
    ui->QLabel_About_copyright->setText(QStringLiteral(VXRTUNE_COPYRIGHT));
    ui->QLabel_About_copyright->setStyleSheet(QStringLiteral("color:#848484;"));
    // The close button shows only a picture: its name for screen readers
    // and a tooltip say what it does.
    ui->QB_CloseDlg->setAccessibleName(tr("关闭"));
    ui->QB_CloseDlg->setToolTip(tr("关闭"));
    ui->QB_CloseDlg->setStyleSheet(QStringLiteral(
        "#QB_CloseDlg{background:url(:/Images/MsgCLose.bmp) no-repeat;border:none;}                                    #QB_CloseDlg:hover{background:url(:/Images/MsgCLose_H.bmp) no-repeat;}"));
}

AboutDlg::~AboutDlg()
{
    delete ui;
}

void AboutDlg::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(this, event);
}

void AboutDlg::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}

void AboutDlg::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void AboutDlg::on_QB_CloseDlg_clicked()
{
    close();
}
