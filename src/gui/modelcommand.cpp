/*
 * Reads the command-line options and carries out a start of one model without the main window.
 * find() turns the arguments into a Request, and run() passes its model through the install queue
 * to the start queue while a local event loop waits for the first answer. The outcome becomes the
 * exit code, with an error box on failure. A message handler, switched on and off separately,
 * turns a fatal toolkit message into an exit code of its own.
 */
#include "gui/modelcommand.h"

#include "core/app/constants.h"
#include "core/launch/installqueue.h"
#include "core/launch/launchattempt.h"
#include "core/launch/startqueue.h"
#include "core/report/clickevent.h"
#include "core/report/eventlog.h"
#include "core/system/processend.h"
#include "gui/starterrorbox.h"

#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kOption = QStringLiteral("--model");
const QString kReportOption = QStringLiteral("--report");

// Null while the watch is off; otherwise the handler to pass other messages to and to put back.
QtMessageHandler g_previousHandler = nullptr;

void endWithoutDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        g_previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(ModelCommand::noDisplayText()));
    std::fflush(stderr);
    // Ends here, before the toolkit can abort. _Exit need not flush streams, hence the fflush
    // above.
    std::_Exit(ModelCommand::NoDisplay);
}

QString modelNamed(const QString &given)
{
    for (const QString &model : g_ModelList) {
        // The list's own spelling is returned, not the typed one, since it goes on to the queues
        // as the model.
        if (model.compare(given, Qt::CaseInsensitive) == 0)
            return model;
    }
    return {};
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

ModelCommand::Request ModelCommand::find(const QStringList &arguments)
{
    Request request;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == kOption) {
            request.requested = true;
            // With nothing after the option this is empty, so no model matches and run() answers
            // UnknownModel.
            request.given = arguments.value(i + 1);
        } else if (argument.startsWith(kOption + QLatin1Char('='))) {
            request.requested = true;
            // "--model=" is 7 + 1 characters long, so the name starts at index 8.
            request.given = argument.mid(kOption.size() + 1);
        } else {
            continue;
        }
        request.model = modelNamed(request.given);
        // The first occurrence decides; later ones are not read.
        return request;
    }
    return request;
}

ModelCommand::Request ModelCommand::find(int argc, char *argv[])
{
    return find(argumentsOf(argc, argv));
}

bool ModelCommand::reportRequested(const QStringList &arguments)
{
    return arguments.mid(1).contains(kReportOption);
}

bool ModelCommand::reportRequested(int argc, char *argv[])
{
    return reportRequested(argumentsOf(argc, argv));
}

void ModelCommand::watchForNoDisplay(bool on)
{
    // A second switch-on must not store endWithoutDisplay as its own predecessor: it would then
    // call itself without end.
    if (on && !g_previousHandler) {
        g_previousHandler = qInstallMessageHandler(endWithoutDisplay);
    } else if (!on && g_previousHandler) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
}

QString ModelCommand::noDisplayText()
{
    // QT_TR_NOOP only marks the text for translation; the lookup below is done by hand, with the
    // class name as context.
    const char *const source =
        QT_TR_NOOP("无法打开显示器：--model 需要一个桌面会话（在 Linux 上需设置 DISPLAY）。");
    if (QLocale().language() != QLocale::Chinese) {
        QTranslator english;
        if (english.load(QStringLiteral(":/QT_English.qm"))) {
            const QString text = english.translate("ModelCommand", source);
            if (!text.isEmpty())
                return text;
        }
    }
    return QString::fromUtf8(source);
}

QString ModelCommand::unknownModelText(const QString &given)
{
    // Both values go into one arg() call, so a "%2" typed as the name is not replaced in turn.
    return tr("没有名为“%1”的型号。可用的型号：%2。")
        .arg(given, g_ModelList.join(QStringLiteral(", ")));
}

int ModelCommand::run(const Request &request)
{
    if (request.model.isEmpty()) {
        const QString text = unknownModelText(request.given);
        // Also on the terminal, for a start from a script.
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        QMessageBox box(QMessageBox::Critical, StartErrorBox::title(), text, QMessageBox::Ok);
        box.exec();
        return UnknownModel;
    }

    // The window's own road: the file work, then the start, each on a
    // thread of its own, so that a start the system holds is told after
    // StartQueue::kOverdueMs and never keeps the process.
    InstallQueue installs;
    StartQueue starts;
    starts.setAttemptHook([](const LaunchAttempt &attempt) {
        EventLog().append(ClickEvent::of(ClickEvent::Via::Command, attempt));
    });
    LaunchAttempt attempt;
    QEventLoop loop;
    const auto answered = [&attempt, &loop](const InstallResult &, const LaunchAttempt &done) {
        attempt = done;
        loop.quit();
    };
    QObject::connect(&installs, &InstallQueue::finished, &starts, &StartQueue::start);
    // Whichever signal comes first ends the wait; an overdue start is reported as its attempt
    // stands.
    QObject::connect(&starts, &StartQueue::finished, &loop, answered);
    QObject::connect(&starts, &StartQueue::overdue, &loop, answered);
    installs.enqueue(request.model);
    loop.exec();

    // Settled before the box opens: a start that still comes meanwhile would overwrite attempt.
    const int code = attempt.started ? Started : StartFailed;
    if (!attempt.started)
        StartErrorBox::show(nullptr, request.model, attempt.finding);
    const bool filesEnded = installs.finish(QDeadlineTimer(ProcessEnd::kWorkEndMs));
    // Called apart from the test below, so that blocked file work does not skip ending the starts.
    // Each gets its own full deadline.
    const bool startsEnded = starts.finish(QDeadlineTimer(ProcessEnd::kWorkEndMs));
    if (!filesEnded || !startsEnded)
        ProcessEnd::now(code);
    return code;
}
