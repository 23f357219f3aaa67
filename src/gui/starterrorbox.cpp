/*
 * Turns the finding of a failed start into a modal message box. show() puts together the reason
 * for the cause, the path and, where there is one, the policy note, then starts the diagnostic
 * report and blocks in exec(). The event loop running there lets the finished report take the
 * place of the pending text. reason() and title() only build strings and keep no state, so they
 * need no box.
 */
#include "gui/starterrorbox.h"

#include "core/launch/startqueue.h"
#include "core/report/policysection.h"
#include "core/report/reportgatherer.h"
#include "gui/reportdetails.h"

#include <QDir>
#include <QMessageBox>

void StartErrorBox::show(QWidget *parent, const QString &modelName,
                         const LaunchDiagnosis::Finding &finding)
{
    // The standard button's text comes from the toolkit's own catalogue.
    QMessageBox box(QMessageBox::Critical, title(), modelName + QLatin1Char(' ') + tr("运行失败"),
                    QMessageBox::Ok, parent);
    // A folder the administrator chose is named as such: the user cannot
    // change where it is.
    const QString ruled = PolicySection::folderNote(finding.path);
    // An empty note adds no line break either, so the text then ends with the path and not with a
    // blank line.
    box.setInformativeText(reason(finding.cause, modelName) + QLatin1Char('\n')
                           + tr("路径：%1").arg(QDir::toNativeSeparators(finding.path))
                           + (ruled.isEmpty() ? QString() : QLatin1Char('\n') + ruled));
    // The diagnostic report under the toolkit's "Show Details...", for
    // support. Its digests take a moment, so the box does not wait for it:
    // it comes in when ready, and a box closed first stops the gathering.
    box.setDetailedText(ReportDetails::pendingText());
    // The box is a local and the gatherer's parent, so the gatherer's life ends with this call and
    // nothing here deletes it.
    const ReportGatherer *gatherer = ReportDetails::gather(&box);
    QObject::connect(gatherer, &ReportGatherer::ready, &box, &QMessageBox::setDetailedText);
    box.exec();
}

QString StartErrorBox::title()
{
    return tr("错误");
}

QString StartErrorBox::reason(LaunchDiagnosis::Cause cause, const QString &model)
{
    using Cause = LaunchDiagnosis::Cause;
    // Without a default label, a compiler that checks enum switches can report a new cause that
    // has no text yet.
    switch (cause) {
    case Cause::FolderIsFile: return tr("无法创建文件夹：该位置已有一个文件。");
    case Cause::FolderDenied: return tr("无法创建文件夹：没有权限。");
    case Cause::FolderNameUnreadable: return tr("无法使用文件夹：其名称含有无法读取的字符。");
    case Cause::CopyDenied: return tr("无法写入程序副本：没有权限。");
    case Cause::CopyNoSpace: return tr("无法写入程序副本：磁盘空间不足。");
    case Cause::CopyNameInUse: return tr("无法写入程序副本：该名称已被占用。");
    case Cause::CopyFailed: return tr("无法写入程序副本。");
    case Cause::ReadOnlyDisk: return tr("无法写入程序副本：磁盘为只读。请取消磁盘的写保护后重试。");
    case Cause::RansomwareProtection:
        return tr(
            "无法写入程序副本：Windows 安全中心的“受控文件夹访问”（勒索软件防护）阻止了写入。"
            "请在“病毒和威胁防护 > 勒索软件防护 > 允许应用通过受控文件夹访问”中添加 VXRTUNE。");
    case Cause::CloudUnavailable:
        return tr(
            "无法使用文件夹：它位于云同步文件夹中，而同步程序未运行。请启动同步程序（例如 OneDrive）后重试。");
    case Cause::ShareOffline:
        return tr("无法使用文件夹：它所在的网络位置无法访问。请检查网络连接后重试。");
    case Cause::FolderUnreachable:
        return tr(
            "无法使用文件夹：它所在的驱动器或它的链接所指的位置不存在。请连接该驱动器后重试。");
    case Cause::FolderShared: return tr("无法使用文件夹：其他帐户可以更改它。请让它只能由您更改。");
    case Cause::NoExecDisk: return tr("无法启动程序：它所在的磁盘不允许运行程序。");
    case Cause::ToolInUse:
        // One arg() is enough: it replaces every %1, and the model's name stands in the text
        // twice.
        return tr("无法更新程序副本：%1 正在运行。请先关闭 %1，然后重试。").arg(model);
    case Cause::ToolMissing: return tr("无法启动程序：文件不存在。");
    case Cause::ToolNotExecutable: return tr("无法启动程序：文件不可执行。");
    case Cause::Antivirus:
        return tr(
            "无法启动程序：防病毒软件阻止或隔离了该文件。请在防病毒软件中恢复该文件并允许 VXRTUNE，然后重试。");
    case Cause::Policy:
        return tr("无法启动程序：系统策略（公司策略或智能应用控制）不允许运行它。请联系管理员。");
    case Cause::ToolDamaged:
        return tr("无法启动程序：文件已损坏或与此系统不兼容。请重新安装 VXRTUNE。");
    case Cause::StartFailed: return tr("无法启动程序。");
    case Cause::StartOverdue:
        // arg() fills the lowest marker first, so the model goes to %1 and the seconds to %2
        // although %2 comes first in the text. The division drops a part of a second: 2500 ms
        // would read as 2.
        return tr("系统在 %2 秒内没有启动 %1。防病毒软件或应用程序控制可能仍在检查它，它可能稍后出现。"
                  "如果没有出现，请再试一次；如果反复出现此问题，请联系管理员。")
            .arg(model)
            .arg(StartQueue::kOverdueMs / 1000);
    }
    // Reached only by a value that matches no case; the general text keeps the box from showing an
    // empty reason.
    return tr("无法启动程序。");
}
