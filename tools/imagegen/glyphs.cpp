#include "glyphs.h"

#include "colours.h"

#include <QImage>
#include <QtMath>

namespace {

QImage solidSquare(int size, const QColor &background)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(background);
    return image;
}

void fillSpan(QImage &image, int x0, int x1, int y0, int y1, const QColor &colour)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            image.setPixelColor(x, y, colour);
}

// The same span in 1x pixel units (inclusive), at the image's scale.
void fillScaledSpan(QImage &image, int scale, int x0, int x1, int y0, int y1, const QColor &colour)
{
    fillSpan(image, x0 * scale, (x1 + 1) * scale - 1, y0 * scale, (y1 + 1) * scale - 1, colour);
}

} // namespace

QImage menuGlyph(const QColor &bars, const QColor &background, bool withPointer, int scale)
{
    QImage image = solidSquare(40 * scale, background);
    // 18 px wide, 2 px thick, 6 px apart: the stack is centred at 19.5.
    for (int top : {13, 19, 25})
        fillScaledSpan(image, scale, 11, 28, top, top + 1, bars);

    // The hover state adds a small upward pointer on the bottom edge, hinting
    // that the button opens something.
    if (withPointer) {
        // One pixel wider each side per row at any scale: a finer slope at 2x.
        for (int row = 0; row < 4 * scale; ++row)
            fillSpan(image, 19 * scale - row, 21 * scale - 1 + row, 36 * scale + row,
                     36 * scale + row, Palette::Pointer);
    }
    return image;
}

QImage minimiseGlyph(const QColor &bar, const QColor &background, int scale)
{
    QImage image = solidSquare(20 * scale, background);
    // Same width as the close cross beside it, 2 px thick, centred.
    fillScaledSpan(image, scale, 5, 14, 9, 10, bar);
    return image;
}

QImage crossGlyph(int size, double centre, int halfExtent, double halfWidth, const QColor &cross,
                  const QColor &background)
{
    QImage image = solidSquare(size, background);
    // A pixel belongs to a stroke when it lies on a diagonal through the
    // cross centre or one pixel to either side of it: a stroke about two
    // pixels thick, symmetric about the centre, with no blended edge pixels.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x - centre;
            const double dy = y - centre;
            if (qAbs(dx) > halfExtent || qAbs(dy) > halfExtent)
                continue;
            if (qAbs(dx - dy) <= halfWidth || qAbs(dx + dy) <= halfWidth)
                image.setPixelColor(x, y, cross);
        }
    }
    return image;
}

// At scale n the centre moves to the middle of the larger square and the
// extent and stroke grow n times: the same cross over the same area.
QImage windowCloseGlyph(const QColor &cross, int scale)
{
    // Centre 9.5 is the middle of the 20 x 20 square; the cross spans 5..14.
    return crossGlyph(20 * scale, (20 * scale - 1) / 2.0, 5 * scale, 1.0 * scale, cross,
                      Palette::MainStrip);
}

QImage dialogCloseGlyph(const QColor &cross, int scale)
{
    // The dialog's close button is 16 x 16 and shows the image from its
    // top-left corner, so the cross is centred on the visible 16 x 16 part
    // (centre 7.5) and spans 4..11; the last two rows and columns stay plain.
    return crossGlyph(18 * scale, (16 * scale - 1) / 2.0, 4 * scale, 1.0 * scale, cross,
                      Palette::AboutStrip);
}
