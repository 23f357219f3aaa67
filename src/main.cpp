#include "core/app/constants.h"
#include "core/app/pluginfolders.h"
#include "gui/mainwindow.h"
#include "gui/modelcommand.h"
#include "gui/noanswerbox.h"
#include "gui/reportdetails.h"
#include "gui/screenscale.h"
#include "core/language/setlanguage.h"
#include "core/language/settingsrecord.h"
#include "core/instance/singleinstance.h"
#include "core/language/toolkittranslation.h"
#include "core/policy/policyreader.h"
#include "core/system/standardstreams.h"
#include "gui/windowfront.h"
#include "gui/windowplacement.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // Before any file, pipe or connection takes a closed stream's number.
    StandardStreams::ensureOpen();
    // The administrator's policies, once, before anything they rule: the
    // registry or a small file, never waited on; a bad value is only noted.
    Policies::setInForce(PolicyReader::read(PolicySource::read()));
    // A shortcut's "--model NAME": that model's tool, without the window,
    // beside a running launcher too. Without a display it says so and ends.
    ModelCommand::watchForNoDisplay(ModelCommand::find(argc, argv).requested);
    // "--report": the diagnostic report on standard output and in its file,
    // with or without a display.
    const bool reportRequested = ModelCommand::reportRequested(argc, argv);
    if (reportRequested)
        ReportDetails::allowNoDisplay();
    // High-DPI scaling comes from ScreenScale below, a factor per screen that
    // lets the window fit; the toolkit's own (Qt::AA_EnableHighDpiScaling)
    // rounds 150 % up to 2 whatever the screen's size.
    // No plug-in DLL from a folder another account may have made.
    PluginFolders::closeInStaticBuild();
    QApplication app(argc, argv);
    PluginFolders::closeInStaticBuild();
    ModelCommand::watchForNoDisplay(false);
    const ModelCommand::Request modelRequest = ModelCommand::find(QApplication::arguments());
    // The language first: a box below speaks it too. Reading the record
    // never waits (a FIFO there counts as damaged).
    SettingsRecord settings;
    SetLanguage::instance()->applyStartup(settings);
    // The standard dialogs' buttons follow the language chosen above.
    ToolkitTranslation toolkitTexts;
    // The logo for every window: Windows takes IDI_ICON1 from the executable
    // as well, other desktops only this one.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Images/AppIcon.png")));

    if (reportRequested)
        return ReportDetails::run();
    if (modelRequest.requested)
        return ModelCommand::run(modelRequest);

    // One launcher window per user: a plain start while one runs brings
    // that one's window to the front and ends here. One that does not
    // answer is shown to the user, never waited for in silence.
    SingleInstance instance;
    switch (instance.handOver()) {
    case SingleInstance::HandOver::Taken: return 0;
    case SingleInstance::HandOver::NoAnswer:
        if (NoAnswerBox::wait(instance) != SingleInstance::HandOver::ShowOwn)
            return 0;
        break;
    case SingleInstance::HandOver::Unreachable: NoAnswerBox::tellUnreachable(instance); return 0;
    case SingleInstance::HandOver::ShowOwn: break;
    }

    MainWindow window;
    ScreenScale::fitScreens(window.size());
    new WindowPlacement(&window);
    window.show();
    QObject::connect(&instance, &SingleInstance::showRequested, new WindowFront(&window),
                     &WindowFront::bringToFront);
    instance.listen();
    // Never stuck on the way out: a start the system holds is not waited for.
    return window.closeDown(app.exec());
}
