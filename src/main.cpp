#include "constants.h"
#include "mainwindow.h"
#include "startuplanguage.h"
#include "toolkittranslation.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    QSettings settings(g_AppTitle, g_SettingApp);
    applyStartupLanguage(settings);
    // The standard dialogs' buttons follow the language chosen above.
    ToolkitTranslation toolkitTexts;
    // The logo for every window: Windows takes IDI_ICON1 from the executable
    // as well, other desktops only this one.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Images/AppIcon.png")));

    MainWindow window;
    window.show();
    return app.exec();
}
