/*
 * Composes the setup picture in two stages: a gradient with glows is painted and blurred, then the
 * logo and the rule go on top. That order keeps the logo and rule sharp, since the blur works on
 * the whole image.
 */
#include "setuppicture.h"

#include "blur.h"
#include "colours.h"
#include "glow.h"
#include "logo.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

using namespace SetupLayout;

constexpr int BlurRadius = 10;

// The main window's backdrop in the panel's proportions: the same base
// gradient, the green glow behind the logo and the warm one from below.
QImage blurredBackdrop()
{
    QImage image(Width, Height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);

    QLinearGradient base(0, 0, 0, Height);
    base.setColorAt(0.0, Palette::BackdropTop);
    base.setColorAt(1.0, Palette::BackdropBottom);
    // Covers the whole image, whose pixels start out uninitialised.
    p.fillRect(QRect(0, 0, Width, Height), base);

    addGlow(p, QPointF(LogoX + LogoW / 2.0, LogoY + LogoH / 2.0), 120, QColor(183, 215, 126, 30));
    addGlow(p, QPointF(0, Height + 20), 200, QColor(236, 117, 22, 34));
    addGlow(p, QPointF(Width, 0), 150, QColor(70, 100, 140, 30));
    // Painting must be finished before the blur changes the same pixels.
    p.end();

    boxBlur(image, BlurRadius);
    return image;
}

void drawRule(QPainter &p)
{
    // Spans x = 34 to 130 on whole pixels, so its edges stay crisp.
    const QRectF rule((Width - RuleW) / 2.0, RuleY, RuleW, 2);
    QLinearGradient g(rule.topLeft(), rule.topRight());
    g.setColorAt(0.0, Palette::BrandGreen);
    g.setColorAt(1.0, Palette::BrandOrange);
    p.fillRect(rule, g);
}

} // namespace

QImage setupWelcomePicture()
{
    QImage image = blurredBackdrop();
    QPainter p(&image);
    drawLogo(p, QRectF(LogoX, LogoY, LogoW, LogoH));
    drawRule(p);
    p.end();
    return image;
}
