#include "gui/reportdetails.h"

#include "core/policy/policies.h"

#include "core/report/diagnosticreport.h"
#include "core/report/reportgatherer.h"
#include "gui/screenscale.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

// The device pixels of a screen as the platform reports them.
#include <qpa/qplatformscreen.h>

#include <cstdio>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// The text on standard output. On Windows the launcher is a program without
// a console: started from a console, it writes to that console, in its
// characters; its output redirected to a file or a pipe gets UTF-8.
void writeOut(const QString &text)
{
#ifdef Q_OS_WIN
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((!out || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (!out || out == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, reinterpret_cast<const wchar_t *>(text.utf16()), DWORD(text.size()),
                      &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    WriteFile(out, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
#else
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
#endif
}

} // namespace

QStringList ReportDetails::displayLines()
{
    QStringList lines;
    lines << tr("平台：%1").arg(QGuiApplication::platformName());
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen *screen = screens.at(i);
        // Some platforms name no screen: its number stands in.
        const QString name = screen->name().isEmpty() ? QString::number(i + 1) : screen->name();
        const QSize pixels =
            screen->handle() ? screen->handle()->geometry().size() : screen->size();
        lines << tr("%1：%2 × %3 像素，系统缩放 %4%，选用系数 %5")
                     .arg(name)
                     .arg(pixels.width())
                     .arg(pixels.height())
                     .arg(qRound(ScreenScale::systemScale(screen) * 100))
                     .arg(screen->devicePixelRatio());
    }
    if (screens.isEmpty())
        lines << tr("（没有显示器）");
    return lines;
}

ReportGatherer *ReportDetails::gather(QObject *parent)
{
    // The screens are the window thread's to ask about.
    return new ReportGatherer(displayLines(), parent);
}

QString ReportDetails::pendingText()
{
    return tr("正在收集诊断报告……");
}

int ReportDetails::run()
{
    const QString text = DiagnosticReport::build(displayLines());
    const QString path = QDir::toNativeSeparators(DiagnosticReport::filePath());
    // With the EventLog policy the report is only printed.
    const QString kept = Policies::inForce().eventLogOff
                             ? tr("报告未保存：您所在组织的策略（EventLog）不保存报告文件。")
                         : DiagnosticReport::save(text) ? tr("报告已写入：%1").arg(path)
                                                        : tr("报告无法写入：%1").arg(path);
    writeOut(text + QLatin1Char('\n') + kept + QLatin1Char('\n'));
    return 0;
}

void ReportDetails::allowNoDisplay()
{
#ifndef Q_OS_WIN
    // Windows always has its desktop. Elsewhere the report is asked for
    // from terminals and scripts without a display too: the toolkit tries
    // its usual platform, then the offscreen one. A platform the user chose
    // is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
#endif
}
