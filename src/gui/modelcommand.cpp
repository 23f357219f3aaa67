#include "gui/modelcommand.h"

#include "core/app/constants.h"
#include "core/launch/installqueue.h"
#include "core/launch/launchattempt.h"
#include "gui/starterrorbox.h"

#include <QEventLoop>
#include <QMessageBox>

#include <cstdio>

namespace {

const QString kOption = QStringLiteral("--model");

QString modelNamed(const QString &given)
{
    for (const QString &model : g_ModelList) {
        if (model.compare(given, Qt::CaseInsensitive) == 0)
            return model;
    }
    return {};
}

} // namespace

ModelCommand::Request ModelCommand::find(const QStringList &arguments)
{
    Request request;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == kOption) {
            request.requested = true;
            request.given = arguments.value(i + 1);
        } else if (argument.startsWith(kOption + QLatin1Char('='))) {
            request.requested = true;
            request.given = argument.mid(kOption.size() + 1);
        } else {
            continue;
        }
        request.model = modelNamed(request.given);
        return request;
    }
    return request;
}

QString ModelCommand::unknownModelText(const QString &given)
{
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

    InstallQueue installs;
    InstallResult result;
    QEventLoop loop;
    QObject::connect(&installs, &InstallQueue::finished, &loop,
                     [&result, &loop](const InstallResult &done) {
                         result = done;
                         loop.quit();
                     });
    installs.enqueue(request.model);
    loop.exec();

    const LaunchAttempt attempt = LaunchAttempt::run(result);
    if (attempt.started)
        return Started;
    StartErrorBox::show(nullptr, request.model, attempt.finding);
    return StartFailed;
}
