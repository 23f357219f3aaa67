#include "constants.h"
#include "mainwindow.h"
#include "modelcommand.h"
#include "screenscale.h"
#include "setlanguage.h"
#include "toolkittranslation.h"
#include "windowplacement.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

int main(int argc, char *argv[])
{
    // High-DPI scaling comes from ScreenScale below, a factor per screen that
    // lets the window fit; the toolkit's own (Qt::AA_EnableHighDpiScaling)
    // rounds 150 % up to 2 whatever the screen's size.
    QApplication app(argc, argv);
    QSettings settings(g_AppTitle, g_SettingApp);
    SetLanguage::instance()->applyStartup(settings);
    // The standard dialogs' buttons follow the language chosen above.
    ToolkitTranslation toolkitTexts;
    // The logo for every window: Windows takes IDI_ICON1 from the executable
    // as well, other desktops only this one.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Images/AppIcon.png")));

    // A shortcut's "--model NAME": that model's tool, without the window.
    if (const ModelCommand::Request request = ModelCommand::find(QApplication::arguments());
        request.requested)
        return ModelCommand::run(request);

    MainWindow window;
    ScreenScale::fitScreens(window.size());
    new WindowPlacement(&window);
    window.show();
    return app.exec();
}
