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
QImage buttonShape(const QColor &faceColour)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::ButtonRim);
    p.drawRoundedRect(QRectF(0, 0, Width, Height), OuterRadius, OuterRadius);
    p.setBrush(faceColour);
    p.drawRoundedRect(QRectF(RimWidth, RimWidth, Width - 2 * RimWidth, Height - 2 * RimWidth),
                      OuterRadius - RimWidth, OuterRadius - RimWidth);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

} // namespace

QImage modelButtonNormal()
{
    QImage image = buttonShape(Palette::ButtonFace);
    // A one-pixel highlight under the top edge gives the face a little depth
    // without touching the flat middle.
    const QColor highlight(0x72, 0x72, 0x74);
    for (int x = 10; x < Width - 10; ++x)
        image.setPixelColor(x, RimWidth + 1, highlight);
    return image;
}

QImage modelButtonFocus()
{
    using namespace FocusGlow;
    QImage image = buttonShape(Palette::ButtonFocus);
    const QColor glow(0xEA, 0xF6, 0xCF);
    const QRgb face = Palette::ButtonFocus.rgb();

    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            if (image.pixel(x, y) != face) // leave rim and blended edges alone
                continue;
            const double dx = (x + 0.5 - CentreX) / RadiusX;
            const double dy = (y + 0.5 - CentreY) / RadiusY;
            const double t = dx * dx + dy * dy;
            if (t >= 1.0)
                continue;
            const double strength = 0.6 * (1.0 - t) * (1.0 - t);
            image.setPixelColor(x, y, mix(Palette::ButtonFocus, glow, strength));
        }
    }
    return image;
}
