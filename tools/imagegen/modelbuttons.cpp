/*
 * Renders the two button images from one shared shape, then retouches single pixels. buttonShape
 * paints rim and face with antialiasing and returns straight alpha; the normal variant overwrites
 * a thin line near the top, and the focus variant blends a glow into pixels that still have the
 * exact face colour. Painting uses button units through the painter's scale, while the pixel loops
 * convert between units and pixels themselves.
 */
#include "modelbuttons.h"

#include "colours.h"

#include <QImage>
#include <QPainter>

namespace {

constexpr int Width = 172;
constexpr int Height = 64;
constexpr int RimWidth = 2;
constexpr double OuterRadius = 9.0;

// Draws rim and face; every pixel strictly inside the face gets faceColour
// exactly, only the rounded edges are blended.
QImage buttonShape(const QColor &faceColour, int scale)
{
    QImage image(Width * scale, Height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (scale != 1)
        p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::ButtonRim);
    p.drawRoundedRect(QRectF(0, 0, Width, Height), OuterRadius, OuterRadius);
    p.setBrush(faceColour);
    // The inner radius shrinks by the rim width, 9 to 7, so both corners share a centre and the
    // rim stays evenly wide round them.
    p.drawRoundedRect(QRectF(RimWidth, RimWidth, Width - 2 * RimWidth, Height - 2 * RimWidth),
                      OuterRadius - RimWidth, OuterRadius - RimWidth);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The result is opaque whatever the alpha of a and b; t runs from 0 (a) to 1 (b).
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

} // namespace

QImage modelButtonNormal(int scale)
{
    QImage image = buttonShape(Palette::ButtonFace, scale);
    // A one-pixel highlight under the top edge gives the face a little depth
    // without touching the flat middle.
    const QColor highlight(0x72, 0x72, 0x74);
    for (int y = (RimWidth + 1) * scale; y < (RimWidth + 2) * scale; ++y)
        for (int x = 10 * scale; x < (Width - 10) * scale; ++x)
            image.setPixelColor(x, y, highlight);
    return image;
}

QImage modelButtonFocus(int scale)
{
    using namespace FocusGlow;
    QImage image = buttonShape(Palette::ButtonFocus, scale);
    const QColor glow(0xEA, 0xF6, 0xCF);
    const QRgb face = Palette::ButtonFocus.rgb();

    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != face) // leave rim and blended edges alone
                continue;
            // Measured at the pixel's centre in button units, so both scales give the same glow.
            const double dx = ((x + 0.5) / scale - CentreX) / RadiusX;
            const double dy = ((y + 0.5) / scale - CentreY) / RadiusY;
            const double t = dx * dx + dy * dy;
            if (t >= 1.0)
                continue;
            // Falls from 0.6 at the centre to 0 at the ellipse, flattening out there so no edge
            // shows; halfway out, t = 0.25 gives 0.34.
            const double strength = 0.6 * (1.0 - t) * (1.0 - t);
            image.setPixelColor(x, y, mix(Palette::ButtonFocus, glow, strength));
        }
    }
    return image;
}
