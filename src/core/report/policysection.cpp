/*
 * Turns policies that were already read into translated text, without opening a registry key or
 * file itself. lines() writes a blank line and a heading, then one line for each value in its
 * stored order, then one for each refused file. folderNote() answers a separate question, whether
 * a path lies in the policy's extraction folder. Both work from the Policies object they are given
 * and leave it unchanged.
 */
#include "core/report/policysection.h"

#include <QDir>

namespace {

using Problem = Policies::Value::Problem;
using Refusal = PolicySource::Store::Refusal;

QString originText(const QString &origin)
{
    // The registry's hives by their usual short names, a file by its path.
    return QDir::toNativeSeparators(origin);
}

} // namespace

QStringList PolicySection::lines(const Policies &policies)
{
    QStringList lines;
    lines << QString() << tr("[策略]");
    // Refused files count too: with no values but one unreadable file, the section must not say
    // there is nothing.
    if (policies.values.isEmpty() && policies.refusedFiles.isEmpty())
        lines << tr("（无）");
    for (const Policies::Value &value : policies.values) {
        QString why;
        switch (value.problem) {
        case Problem::None: break;
        case Problem::Overridden: why = tr("已由先读取的来源设定"); break;
        case Problem::WrongType: why = tr("类型错误"); break;
        case Problem::OutOfRange: why = tr("超出范围"); break;
        case Problem::NotAbsolute: why = tr("不是完整路径"); break;
        case Problem::UnsetVariable: why = tr("环境变量 %1 未设置").arg(value.detail); break;
        case Problem::Unknown: why = tr("未知的策略名称"); break;
        }
        // A folder in force is shown as written and as used.
        const QString used =
            value.problem == Problem::None && !value.detail.isEmpty() && value.detail != value.value
                ? value.value + QStringLiteral(" → ") + QDir::toNativeSeparators(value.detail)
                : value.value;
        // The multi-argument arg() fills its places in one pass, so a value that itself contains
        // %3 is shown as written.
        lines << (value.problem == Problem::None
                      ? tr("%1 = %2（来源：%3）").arg(value.name, used, originText(value.origin))
                      : tr("已忽略：%1 = %2（来源：%3）：%4")
                            .arg(value.name, value.value, originText(value.origin), why));
    }
    for (const Policies::RefusedFile &file : policies.refusedFiles) {
        QString why;
        switch (file.refusal) {
        case Refusal::None: break;
        case Refusal::NotRegular: why = tr("不是普通文件"); break;
        case Refusal::Foreign:
            why = tr("%1 属于其他帐户").arg(QDir::toNativeSeparators(file.refusedPath));
            break;
        case Refusal::OpenToOthers:
            why = tr("其他帐户可以更改 %1").arg(QDir::toNativeSeparators(file.refusedPath));
            break;
        case Refusal::TooLarge: why = tr("文件过大"); break;
        case Refusal::Unreadable: why = tr("无法读取"); break;
        }
        lines << tr("未读取策略文件 %1：%2").arg(QDir::toNativeSeparators(file.path), why);
    }
    return lines;
}

QString PolicySection::folderNote(const QString &path, const Policies &policies)
{
    // An empty folder must stop here: the prefix tested below would become a bare slash, which
    // every absolute Unix path starts with.
    if (policies.extractionFolder.isEmpty())
        return QString();
    // The paths told come from the policy's folder itself, spelt as it is.
    const QString folder = QDir::cleanPath(policies.extractionFolder);
    const QString clean = QDir::cleanPath(path);
    // The added slash keeps siblings out: with /opt/tools as the folder, /opt/tools/a matches but
    // /opt/tools2 does not.
    if (clean != folder && !clean.startsWith(folder + QLatin1Char('/')))
        return QString();
    return tr("此文件夹由您所在组织的策略（ExtractionFolder）设定。");
}
