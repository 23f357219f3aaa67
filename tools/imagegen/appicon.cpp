/*
 * Draws a rounded gradient tile on a transparent canvas, then the logo inside an even margin.
 * Painting uses 128-unit coordinates at any scale, since the painter's transform does the
 * enlarging.
 */
#include "appicon.h"

#include "colours.h"
#include "logo.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {
constexpr int Size = 128;
constexpr double TileRadius = 22.0;
constexpr double LogoMargin = 13.0;
} // namespace

QImage applicationIcon(int scale)
{
    QImage image(Size * scale, Size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (scale != 1)
        p.scale(scale, scale);

    QLinearGradient tile(0, 0, 0, Size);
    tile.setColorAt(0.0, QColor(0x2A, 0x2B, 0x2E));
    tile.setColorAt(1.0, QColor(0x16, 0x17, 0x18));
    p.setPen(QPen(QColor(0x3A, 0x3C, 0x40), 1.0));
    p.setBrush(tile);
    // The half-unit inset keeps the outline on the canvas: its centre line runs from 0.5 to 127.5,
    // so the stroke covers 0 to 128.
    p.drawRoundedRect(QRectF(0.5, 0.5, Size - 1, Size - 1), TileRadius, TileRadius);

    drawLogo(p, QRectF(LogoMargin, LogoMargin, Size - 2 * LogoMargin, Size - 2 * LogoMargin));
    p.end();

    // Icons store straight alpha.
    return image.convertToFormat(QImage::Format_ARGB32);
}
