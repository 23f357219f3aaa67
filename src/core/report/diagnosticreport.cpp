/*
 * Gathers what is known about the launcher, the system, the folders and the tool copies into one
 * text. build() adds section after section to a single list of lines; for the copies it lets
 * inspect() judge what stands on disk and describe() word the result. One limit, made when build()
 * begins, is shared by these inspections, so time spent on early copies is lost to later ones. At
 * the end the lines go through printable() and are joined, and save() hands the text to LogFolder
 * unless policy has turned the event log off.
 */
#include "core/report/diagnosticreport.h"

#include "core/app/constants.h"
#include "core/app/pluginfolders.h"
#include "core/install/bundledigests.h"
#include "core/install/installedtools.h"
#include "core/install/toolinstaller.h"
#include "core/language/languagecodes.h"
#include "core/language/setlanguage.h"
#include "core/language/settingsrecord.h"
#include "core/launch/launchdiagnosis.h"
#include "core/policy/policies.h"
#include "core/report/logfolder.h"
#include "core/report/policysection.h"
#include "core/system/fileentry.h"
#include "core/system/regularfile.h"

#include "vxrtune_facts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Where the Documents folder is: the facts the system lets be read.
struct DocumentsPlace
{
    bool redirected = false;
    // Three answers rather than a bool: where the platform cannot tell, the field keeps Unknown,
    // and the report says so instead of claiming "no".
    enum Answer { No, Yes, Unknown };
    Answer network = Unknown;
    Answer cloud = Unknown;
};

DocumentsPlace placeOf(const QString &documents)
{
    DocumentsPlace place;
    // The default place under the home folder is the measure for "redirected": compared without
    // regard to case on Windows, exactly elsewhere.
    const QString usual = QDir::homePath() + QStringLiteral("/Documents");
#ifdef Q_OS_WIN
    // Windows tells a network drive and a share by the path; a cloud folder
    // (OneDrive) by the folders its sync program names in the environment.
    place.redirected = QDir::cleanPath(documents).compare(usual, Qt::CaseInsensitive) != 0;
    const QString clean = QDir::cleanPath(documents);
    // cleanPath() turns separators into forward slashes, so the share \\server\share begins with
    // "//" here.
    bool remote = clean.startsWith(QStringLiteral("//"));
    if (!remote && clean.size() >= 2 && clean.at(1) == QLatin1Char(':')) {
        // A mapped drive looks like a local path, so Windows is asked about its root.
        // GetDriveTypeW wants the trailing backslash: "Z:/Work" is asked about as "Z:\".
        const QString root = clean.left(2) + QStringLiteral("\\");
        remote = GetDriveTypeW(reinterpret_cast<const wchar_t *>(root.utf16())) == DRIVE_REMOTE;
    }
    place.network = remote ? DocumentsPlace::Yes : DocumentsPlace::No;
    place.cloud = DocumentsPlace::No;
    for (const char *variable : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
        const QString root =
            QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable(variable)));
        // An unset variable must be passed over: with an empty root the prefix test would become
        // startsWith("/"), which every share path meets. The slash added to the root keeps a
        // sibling out: "C:/OneDrive" matches "C:/OneDrive/Documents" but not
        // "C:/OneDrive2/Documents".
        if (!root.isEmpty() && root != QStringLiteral(".")
            && (clean.compare(root, Qt::CaseInsensitive) == 0
                || clean.startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive)))
            place.cloud = DocumentsPlace::Yes;
    }
#else
    // Elsewhere the file system's type tells a share; a cloud folder cannot
    // be told.
    place.redirected = QDir::cleanPath(documents) != usual;
    const QStorageInfo storage(documents);
    // Without a valid volume the network answer stays Unknown. With one, the type is compared
    // whole, and a type missing from the list counts as not a network.
    if (storage.isValid()) {
        static const QList<QByteArray> kNetworkTypes = {"nfs",   "nfs4",       "cifs", "smb3",
                                                        "smbfs", "fuse.sshfs", "9p",   "afs"};
        place.network = kNetworkTypes.contains(storage.fileSystemType()) ? DocumentsPlace::Yes
                                                                         : DocumentsPlace::No;
    }
#endif
    return place;
}

// Opens a copy for reading as it stands (RegularFile); sets the state when
// it is not opened.
bool openCopy(QFile &file, const QString &path, DiagnosticReport::State *state)
{
    using State = DiagnosticReport::State;
    // The state is written only on failure; after a successful open the caller sets it from the
    // digest.
    switch (RegularFile::openRead(file, path)) {
    case RegularFile::Opened::File: return true;
    case RegularFile::Opened::Absent: *state = State::Absent; break;
    case RegularFile::Opened::NotRegular: *state = State::NotRegularFile; break;
    case RegularFile::Opened::Refused: *state = State::Unreadable; break;
    }
    return false;
}

// The line as it can be shown and printed safely: control and format
// characters (a terminal's escape codes, a direction override) that came in
// from the disk or the environment are written as their codes.
QString printable(const QString &line)
{
    QString shown;
    shown.reserve(line.size());
    for (const QChar c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            shown += c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                         : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace

// The checks run from cheap to costly, and each early return leaves the remaining fields at their
// defaults. describe() depends on that: an empty md5 tells it that nothing was digested.
DiagnosticReport::Copy DiagnosticReport::inspect(const QString &folder, const QString &model,
                                                 const RunningPrograms &running, const Limit &limit)
{
    Copy copy;
    const QString path = ToolInstaller::targetPath(folder, model);
    const QFileInfo info(path);
    const QString clean = QDir::cleanPath(folder);
    // Set before the copy itself is looked for, so an absent copy can still be reported with a
    // folder that takes no new one. A folder that is not there does not count as read-only.
    copy.readOnly = isPresent(clean)
                    && (!LaunchDiagnosis::takesNewFiles(clean) || QStorageInfo(clean).isReadOnly());
    if (!isPresent(info))
        return copy;
    // Comes before the file's kind, size and content are used, because those are worth nothing
    // where another account can choose them. The verdict is kept, as describe() words a foreign
    // copy differently from a shared folder.
    copy.trust = FolderTrust::judge(clean, path);
    if (copy.trust != FolderTrust::Verdict::Trusted) {
        copy.state = State::Untrusted;
        return copy;
    }
    // isFile() follows links and is true for a link to a regular file, so links need a test of
    // their own.
    if (info.isSymLink() || !info.isFile()) {
        copy.state = State::NotRegularFile;
        return copy;
    }
    copy.size = info.size();
    copy.inUse = running.runs(path);
    const QString bundle = ToolInstaller::bundlePath(model);
    // A different size already proves a different content, so the file is never opened. Size and
    // use are filled in by now and still appear in the report.
    if (copy.size != QFileInfo(bundle).size()) {
        copy.state = State::Outdated;
        return copy;
    }
    // Asked only after the size test: once time is up, a copy of the wrong size is still named as
    // outdated, and just the opening and digesting are given up.
    if (limit.reached()) {
        copy.state = State::NotExamined;
        return copy;
    }
    QFile file;
    // What stands at the path can change after the tests above, so the opening judges it again and
    // may still answer Absent or NotRegularFile.
    if (!openCopy(file, path, &copy.state))
        return copy;
    // An empty digest stands both for a reading cut short and for one that failed. Asking the
    // limit again separates them; if both apply, NotExamined wins.
    copy.md5 = BundleDigests::md5Hex(file, limit.stop, limit.deadline);
    if (copy.md5.isEmpty())
        copy.state = limit.reached() ? State::NotExamined : State::Unreadable;
    else
        copy.state =
            copy.md5 == BundleDigests::digestOf(bundle) ? State::UpToDate : State::Outdated;
    return copy;
}

QString DiagnosticReport::describe(const Copy &copy)
{
    QString text;
    switch (copy.state) {
    case State::Absent: text = tr("不存在"); break;
    case State::UpToDate: text = tr("最新"); break;
    case State::Outdated: text = tr("已过期"); break;
    case State::NotRegularFile: text = tr("不是普通文件"); break;
    case State::Unreadable: text = tr("无法读取"); break;
    case State::Untrusted:
        text = copy.trust == FolderTrust::Verdict::ForeignCopy
                   ? tr("未读取：它属于其他帐户")
                   : tr("未读取：其他帐户可以更改此文件夹");
        break;
    case State::NotExamined: text = tr("未检查"); break;
    }
    if (copy.inUse)
        text += tr("，正在使用");
    if (copy.readOnly)
        text += tr("，只读（文件夹不接受新副本）");
    // Outdated without a digest can only come from the size comparison, since the other way there
    // passes through md5Hex(). Absent, irregular and untrusted copies get no size, as none was
    // recorded or it tells nothing.
    if (!copy.md5.isEmpty())
        text += tr("，%1 字节，MD5 %2").arg(copy.size).arg(copy.md5);
    else if (copy.state == State::Outdated)
        text += tr("，%1 字节（大小与内置程序不同，未读取）").arg(copy.size);
    else if (copy.state == State::Unreadable || copy.state == State::NotExamined)
        text += tr("，%1 字节").arg(copy.size);
    return text;
}

QString DiagnosticReport::build(const QStringList &displayLines, const EventLog &log,
                                const StopFlag *stop, int timeLimitMs)
{
    // The clock starts here, so the time taken to collect the sections before the copies counts
    // against them as well.
    const Limit limit{stop, QDeadlineTimer(timeLimitMs)};
    const QString yes = tr("是");
    const QString no = tr("否");
    const QString unknown = tr("无法判断");
    const auto answer = [&](DocumentsPlace::Answer a) {
        return a == DocumentsPlace::Yes ? yes : a == DocumentsPlace::No ? no : unknown;
    };
    QStringList lines;
    lines << tr("%1 诊断报告").arg(g_AppName)
          << tr("生成时间：%1").arg(QDateTime::currentDateTime().toString(Qt::ISODate));

    // Strings given to arg() in one call are filled in together, so a "%2" inside the first value
    // is not taken for a place to fill. Chained calls would replace it.
    lines << QString() << tr("[启动器]")
          << tr("版本：%1（%2）").arg(g_AppVersion, QStringLiteral(VXRTUNE_RELEASE_VERSION))
          << tr("构建：%1，%2").arg(QString::fromUtf8(QLibraryInfo::build()), QSysInfo::buildAbi())
          << tr("程序：%1").arg(native(QCoreApplication::applicationFilePath()));
    const QStringList pluginFolders = PluginFolders::searched();
    QStringList nativeFolders;
    for (const QString &folder : pluginFolders)
        nativeFolders << native(folder);
    lines << tr("插件文件夹：%1")
                 .arg(nativeFolders.isEmpty() ? tr("无（所用插件均已编入程序）")
                                              : nativeFolders.join(QStringLiteral("; ")));

    lines << QString() << tr("[系统]")
          << tr("系统：%1（内核 %2 %3）")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                      QSysInfo::kernelVersion())
          << tr("架构：系统 %1，启动器 %2 位（%3）")
                 .arg(QSysInfo::currentCpuArchitecture())
                 .arg(QSysInfo::WordSize)
                 .arg(QSysInfo::buildCpuArchitecture())
          << tr("区域设置：%1（界面语言偏好：%2）")
                 .arg(QLocale::system().name(),
                      QLocale::system().uiLanguages().join(QStringLiteral(", ")))
          << tr("显示：");
    for (const QString &line : displayLines)
        lines << QStringLiteral("  ") + line;

    const QString documents = ToolInstaller::documentsFolder();
    const DocumentsPlace place = placeOf(documents);
    const QStorageInfo storage(documents);
    lines << QString() << tr("[文件夹]") << tr("文档：%1").arg(native(documents))
          << QStringLiteral("  ")
                 + tr("重定向：%1；网络位置：%2；云同步文件夹：%3")
                       .arg(place.redirected ? yes : no, answer(place.network),
                            answer(place.cloud));
    if (storage.isValid())
        lines << QStringLiteral("  ")
                     + tr("文件系统：%1；可用空间：%2 字节；只读：%3")
                           .arg(QString::fromUtf8(storage.fileSystemType()))
                           .arg(storage.bytesAvailable())
                           .arg(storage.isReadOnly() ? yes : no);
    // The copies are looked for in this folder, not in the Documents folder described above; the
    // per-model line labelled as Documents inspects it too.
    const QString extraction = ToolInstaller::extractionFolder();
    const QString fallback = ToolInstaller::fallbackFolder();
    // A folder another account can change is named: its copies are not read.
    const auto trustNote = [](const QString &folder) {
        return FolderTrust::judge(folder) == FolderTrust::Verdict::Trusted
                   ? QString()
                   : tr("（其他帐户可以更改此文件夹，其中的副本未读取）");
    };
    // The installation's own tools: named only where the folder is there.
    const QString installed = InstalledTools::folder();
    // Decides two things: the note after the folder's name, and whether each model gets a line for
    // the installed tool at all.
    const bool hasInstalled = isPresent(QDir::cleanPath(installed));
    lines << tr("提取文件夹：%1").arg(native(extraction)) + trustNote(extraction);
    const QString ruled = PolicySection::folderNote(extraction);
    if (!ruled.isEmpty())
        lines << QStringLiteral("  ") + ruled;
    lines << tr("备用文件夹：%1").arg(native(fallback)) + trustNote(fallback)
          << tr("安装的工具文件夹：%1").arg(native(installed))
                 + (hasInstalled ? QString() : tr("（不存在）"))
          << tr("日志：%1").arg(native(log.path()))
                 + (Policies::inForce().eventLogOff
                        ? tr("（您所在组织的策略（EventLog）已关闭事件日志）")
                        : QString());

    lines << QString() << tr("[程序副本]");
    // Made once and handed to every inspection; the default argument of inspect() would build a
    // new one for each copy.
    const RunningPrograms running;
    int notExamined = 0;
    // Counts as it words, as does the lambda below, so one model can add up to three to the total
    // told after the loop.
    const auto described = [&](const QString &folder, const QString &model) {
        const Copy copy = inspect(folder, model, running, limit);
        if (copy.state == State::NotExamined)
            ++notExamined;
        return describe(copy);
    };
    // Why the installation's tool would not be started, read as a click
    // reads it.
    const auto installedState = [&](const QString &model) {
        HeldFile held;
        // check() takes the stop flag but no deadline, so the limit is asked beforehand; once it
        // is reached, the tool is treated as stopped without being looked at. The held file stays
        // local, because the report wants the verdict and starts nothing.
        const InstalledTools::Check check = limit.reached()
                                                ? InstalledTools::Check::Stopped
                                                : InstalledTools::check(model, limit.stop, &held);
        switch (check) {
        case InstalledTools::Check::Usable: return tr("可用（与内置程序相同）");
        case InstalledTools::Check::Missing: return tr("不存在");
        case InstalledTools::Check::Shared: return tr("不使用：其他帐户可以更改它");
        case InstalledTools::Check::Different: return tr("不使用：与内置程序不同");
        // Stopped ends up here and leaves the switch, to be counted and worded as not examined.
        default: break;
        }
        ++notExamined;
        return tr("未检查");
    };
    // Goes model by model through all the folders, so when time runs out it is the later models
    // that lack a digest.
    for (const QString &model : g_ModelList) {
        lines << tr("%1（内置 MD5 %2）")
                     .arg(model, BundleDigests::digestOf(ToolInstaller::bundlePath(model)))
              << QStringLiteral("  ") + tr("文档：%1").arg(described(extraction, model))
              << QStringLiteral("  ") + tr("备用文件夹：%1").arg(described(fallback, model));
        if (hasInstalled)
            lines << QStringLiteral("  ") + tr("安装的工具：%1").arg(installedState(model));
    }
    if (notExamined > 0)
        lines
            << tr("报告的时限（%1 毫秒）已到：%2 个副本未检查。").arg(timeLimitMs).arg(notExamined);

    const SetLanguage *language = SetLanguage::instance();
    QString chosen;
    switch (language->chosenLanguage()) {
    case kEnglish: chosen = QStringLiteral("English (%1)").arg(kEnglish); break;
    case kChinese: chosen = QStringLiteral("中文 (%1)").arg(kChinese); break;
    // A code that is neither language is shown as its number, so an odd setting stays visible in
    // the report.
    default: chosen = tr("未知代码 %1").arg(language->chosenLanguage()); break;
    }
    QString source;
    switch (language->source()) {
    case SetLanguage::Source::None: source = tr("尚未选择"); break;
    case SetLanguage::Source::Record:
        source = tr("本版本的设置记录（%1）").arg(native(SettingsRecord().fileName()));
        break;
    case SetLanguage::Source::EarlierVersion: source = tr("较早版本的设置记录"); break;
    case SetLanguage::Source::Locale: source = tr("系统区域设置（未保存选择）"); break;
    case SetLanguage::Source::Menu: source = tr("本次运行中通过菜单切换"); break;
    case SetLanguage::Source::Policy:
        source = tr("您所在组织的策略（Language，来源：%1）")
                     .arg(native(Policies::inForce().originOf(QStringLiteral("Language"))));
        break;
    }
    lines << QString() << tr("[语言]") << tr("语言：%1；来源：%2").arg(chosen, source);

    lines << PolicySection::lines();

    lines << QString() << tr("[最近的事件]（最多 %1 行）").arg(kLogLines);
    // Whoever can change the log's folder chooses what a report would show.
    const QStringList events = log.lastLines(kLogLines);
    // Trust is asked before emptiness; otherwise an empty list from a folder that was not trusted
    // would read as if there had been no events.
    if (!log.inTrustedFolder())
        lines << tr("（未读取：其他帐户可以更改日志所在的文件夹）");
    else if (events.isEmpty())
        lines << tr("（无）");
    lines << events;
    // Done once over the whole list, so text from paths, the environment, policies and the log is
    // covered alike. It has to come before the join, whose line feeds would otherwise be escaped
    // too.
    for (QString &line : lines)
        line = printable(line);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString DiagnosticReport::filePath()
{
    // The name is appended directly, so LogFolder::path() has to end in a separator.
    return LogFolder::path() + QStringLiteral("report.txt");
}

bool DiagnosticReport::save(const QString &text, const QString &path)
{
    // The EventLog policy keeps no report file either.
    if (Policies::inForce().eventLogOff)
        return false;
    // A failed write and a log turned off by policy both give false; the caller cannot tell them
    // apart by the result.
    return LogFolder::replaceFile(path, text.toUtf8());
}
