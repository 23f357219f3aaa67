#include "gui/noanswerbox.h"

#include "core/app/constants.h"

#include <QMessageBox>
#include <QTimer>

QString NoAnswerBox::text(qint64 pid)
{
    const QString process = pid > 0 ? QString::number(pid) : tr("未知");
    return tr("VXRTUNE 已在运行（进程号 %1），但没有响应。\n"
              "请稍候片刻：它一旦响应，窗口就会出现，本提示也会自动关闭。"
              "如果它一直没有响应，请结束进程 %1（例如在任务管理器中），然后重新启动 VXRTUNE。")
        .arg(process);
}

SingleInstance::HandOver NoAnswerBox::wait(SingleInstance &instance)
{
    QMessageBox box(QMessageBox::Warning, g_AppName, text(instance.holderPid()), QMessageBox::Ok);
    SingleInstance::HandOver outcome = SingleInstance::HandOver::NoAnswer;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &box, [&] {
        outcome = instance.lookAgain();
        if (outcome != SingleInstance::HandOver::NoAnswer)
            box.done(QMessageBox::Ok);
    });
    look.start(kLookMs);
    box.exec();
    return outcome;
}
