#include "core/app/constants.h"
#include "gui/mainwindow.h"
#include "gui/modelcommand.h"
#include "gui/screenscale.h"
#include "core/language/setlanguage.h"
#include "core/language/settingsrecord.h"
#include "core/instance/singleinstance.h"
#include "core/language/toolkittranslation.h"
#include "gui/windowfront.h"
#include "gui/windowplacement.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    // High-DPI scaling comes from ScreenScale below, a factor per screen that
    // lets the window fit; the toolkit's own (Qt::AA_EnableHighDpiScaling)
    // rounds 150 % up to 2 whatever the screen's size.
    QApplication app(argc, argv);
    // A shortcut's "--model NAME": that model's tool, without the window,
    // beside a running launcher too.
    const ModelCommand::Request modelRequest = ModelCommand::find(QApplication::arguments());
    // One launcher window per user: a plain start while one runs brings
    // that one's window to the front and ends here.
    SingleInstance instance;
    if (!modelRequest.requested && instance.handOver())
        return 0;
    SettingsRecord settings;
    SetLanguage::instance()->applyStartup(settings);
    // The standard dialogs' buttons follow the language chosen above.
    ToolkitTranslation toolkitTexts;
    // The logo for every window: Windows takes IDI_ICON1 from the executable
    // as well, other desktops only this one.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Images/AppIcon.png")));

    if (modelRequest.requested)
        return ModelCommand::run(modelRequest);

    MainWindow window;
    ScreenScale::fitScreens(window.size());
    new WindowPlacement(&window);
    window.show();
    QObject::connect(&instance, &SingleInstance::showRequested, new WindowFront(&window),
                     &WindowFront::bringToFront);
    instance.listen();
    return app.exec();
}
