#include "gui/screenscale.h"

#include <QGuiApplication>
#include <QScreen>

// The per-screen factor and the platform's own dpi are not public API in
// Qt 5; both headers come with the toolkit (qtbase5-private-dev, and every
// static build) and are stable within 5.15.
#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>

#include <algorithm>
#include <cmath>

namespace {

// Dpi values divide into exact quarters (120 / 96 = 1.25); the slack only
// keeps a value computed as 1.4999... from losing its quarter.
constexpr double kSlack = 1e-6;

bool fitsAt(double scale, const QSize &available, const QSize &windowSize)
{
    return std::ceil(windowSize.width() * scale - kSlack) <= available.width()
           && std::ceil(windowSize.height() * scale - kSlack) <= available.height();
}

} // namespace

double ScreenScale::fittingScale(double systemScale, const QSize &available,
                                 const QSize &windowSize)
{
    double scale = std::floor(systemScale / kStep + kSlack) * kStep;
    while (scale > 1.0 && !fitsAt(scale, available, windowSize))
        scale -= kStep;
    return std::max(scale, 1.0);
}

double ScreenScale::systemScale(const QScreen *screen)
{
    const QPlatformScreen *platform = screen ? screen->handle() : nullptr;
    if (!platform || platform->logicalBaseDpi().first <= 0)
        return 1.0;
    return platform->logicalDpi().first / platform->logicalBaseDpi().first;
}

void ScreenScale::fitScreens(const QSize &windowSize)
{
    for (const char *choice :
         {"QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING", "QT_AUTO_SCREEN_SCALE_FACTOR"}) {
        if (qEnvironmentVariableIsSet(choice))
            return;
    }
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        fitScreen(screen, windowSize);
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp,
                     [windowSize](QScreen *screen) { fitScreen(screen, windowSize); });
}

void ScreenScale::fitScreen(QScreen *screen, const QSize &windowSize)
{
    if (!screen->handle())
        return;
    // The free area in device pixels, as the platform reports it: the
    // toolkit's own figure is already divided by the factor being chosen.
    const QSize available = screen->handle()->availableGeometry().size();
    QHighDpiScaling::setScreenFactor(screen,
                                     fittingScale(systemScale(screen), available, windowSize));
}
