#include "constants.h"
#include "mainwindow.h"
#include "startuplanguage.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication app(argc, argv);
    QSettings settings(g_AppTitle, g_SettingApp);
    applyStartupLanguage(settings);

    MainWindow window;
    window.show();
    return app.exec();
}
