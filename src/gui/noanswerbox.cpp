/*
 * Tells the user that another running instance does not answer, or cannot be asked to show its
 * window. While the first box is open, a timer keeps asking the instance again, and an answer
 * closes the box.
 */
#include "gui/noanswerbox.h"

#include "core/app/constants.h"

#include <QDir>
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
    // Stays NoAnswer when the user closes the box before a look brings anything else.
    SingleInstance::HandOver outcome = SingleInstance::HandOver::NoAnswer;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &box, [&] {
        outcome = instance.lookAgain();
        // Ends exec() below, which lets wait() return the new outcome.
        if (outcome != SingleInstance::HandOver::NoAnswer)
            box.done(QMessageBox::Ok);
    });
    look.start(kLookMs);
    box.exec();
    return outcome;
}

QString NoAnswerBox::unreachableText(qint64 pid, const QString &requestPath)
{
    const QString process = pid > 0 ? QString::number(pid) : tr("未知");
    // %1 stands twice and one arg() call fills both; a percent sign in the path stays untouched.
    return tr("VXRTUNE 已在运行（进程号 %1），但本次启动无法请它显示窗口：无法写入 %2。\n"
              "请使用已打开的 VXRTUNE 窗口；如果找不到它，请结束进程 %1（例如在任务管理器中），"
              "然后重新启动 VXRTUNE。")
        .arg(process, QDir::toNativeSeparators(requestPath));
}

void NoAnswerBox::tellUnreachable(const SingleInstance &instance)
{
    QMessageBox::warning(nullptr, g_AppName,
                         unreachableText(instance.holderPid(), instance.requestPath()));
}
