// A stand-in for a model's tool: a small window that names its model and
// lists the arguments it was started with.
//
// When VXR_DEMO_REPORT names a file, the tool appends one JSON line to it
// (model, arguments, process id) so that tests can see what was started.
// When VXR_DEMO_QUIT is set as well, it ends right after reporting instead
// of showing its window.
//
// Its window shows VXRTUNE_DEMO_WINDOW_DELAY_MS after the start (a build
// option, 0 by default; VXR_DEMO_WINDOW_DELAY_MS overrides it), as a real
// tool's does while a scanner looks at its fresh file.

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

// The model name, from a unit of its own in each tool.
extern const char kDemoModel[];

namespace {

void appendReport(const QString &reportPath, const QStringList &args)
{
    QJsonObject line;
    line.insert(QStringLiteral("model"), QString::fromLatin1(kDemoModel));
    line.insert(QStringLiteral("args"), QJsonArray::fromStringList(args));
    line.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    line.insert(QStringLiteral("program"), QCoreApplication::applicationFilePath());

    QFile report(reportPath);
    if (report.open(QIODevice::WriteOnly | QIODevice::Append))
        report.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    const QString reportPath = qEnvironmentVariable("VXR_DEMO_REPORT");
    if (!reportPath.isEmpty())
        appendReport(reportPath, args);
    if (qEnvironmentVariableIsSet("VXR_DEMO_QUIT"))
        return 0;

    QWidget window;
    window.setWindowTitle(QString::fromLatin1(kDemoModel));
    auto *layout = new QVBoxLayout(&window);
    auto *title = new QLabel(QString::fromLatin1(kDemoModel), &window);
    title->setStyleSheet(QStringLiteral("font-size:28px;font-weight:bold;"));
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Demo tool. Arguments:"), &window));
    for (const QString &arg : args)
        layout->addWidget(new QLabel(arg, &window));
    window.resize(420, 160);
    bool delaySet = false;
    const int delayMs = qEnvironmentVariableIntValue("VXR_DEMO_WINDOW_DELAY_MS", &delaySet);
    QTimer::singleShot(delaySet ? delayMs : VXRTUNE_DEMO_WINDOW_DELAY_MS, &window, &QWidget::show);
    return app.exec();
}
