#pragma once

#include <QSize>

class QScreen;

// The scale at which the window is drawn on each screen.
//
// The toolkit's own high-DPI scaling rounds a screen's scale to a whole
// number (150 % becomes 2) and never looks at the screen's size, so on a
// 1920 x 1080 laptop at 150 % or 200 % a 1000 x 600 window comes out
// 2000 x 1200 and its right end and bottom row leave the screen. Instead,
// each screen gets a factor of its own, set through the toolkit's per-screen
// factor (the mechanism behind QT_SCREEN_SCALE_FACTORS): the system's scale
// for that screen taken down to a quarter step, then lowered a quarter at a
// time until the window fits the screen's free area, never below 1. The
// layout stays 1000 x 600 device-independent pixels; the style sheets' images
// come from their 2x files at every factor above 1.
class ScreenScale
{
public:
    static constexpr double kStep = 0.25;

    // The factor for a screen whose system scale is systemScale (its logical
    // dpi over 96) and whose free area measures available device pixels.
    static double fittingScale(double systemScale, const QSize &available, const QSize &windowSize);

    // Sets the factor of every screen, now and when a screen is added, for a
    // window of windowSize device-independent pixels. Call it after the
    // application object exists and before the window is shown. Does nothing
    // when the user chose a scaling of their own (QT_SCREEN_SCALE_FACTORS,
    // QT_ENABLE_HIGHDPI_SCALING, QT_AUTO_SCREEN_SCALE_FACTOR).
    static void fitScreens(const QSize &windowSize);

    // The system's scale for a screen: its logical dpi over the platform's
    // base dpi (96), whatever factor the toolkit applies to it.
    static double systemScale(const QScreen *screen);

private:
    static void fitScreen(QScreen *screen, const QSize &windowSize);
};
