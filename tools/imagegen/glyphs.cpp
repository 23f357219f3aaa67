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

} // namespace

QImage menuGlyph(const QColor &bars, const QColor &background, bool withPointer)
{
    QImage image = solidSquare(40, background);
    // 18 px wide, 2 px thick, 6 px apart: the stack is centred at 19.5.
    for (int top : {13, 19, 25})
        fillSpan(image, 11, 28, top, top + 1, bars);

    // The hover state adds a small upward pointer on the bottom edge, hinting
    // that the button opens something.
    if (withPointer) {
        for (int row = 0; row < 4; ++row)
            fillSpan(image, 19 - row, 20 + row, 36 + row, 36 + row, Palette::Pointer);
    }
    return image;
}

QImage minimiseGlyph(const QColor &bar, const QColor &background)
{
    QImage image = solidSquare(20, background);
    // Same width as the close cross beside it, 2 px thick, centred.
    fillSpan(image, 5, 14, 9, 10, bar);
    return image;
}

QImage crossGlyph(int size, double centre, int halfExtent, const QColor &cross,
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
            if (qAbs(dx - dy) <= 1.0 || qAbs(dx + dy) <= 1.0)
                image.setPixelColor(x, y, cross);
        }
    }
    return image;
}

QImage windowCloseGlyph(const QColor &cross)
{
    // Centre 9.5 is the middle of the 20 x 20 square; the cross spans 5..14.
    return crossGlyph(20, 9.5, 5, cross, Palette::MainStrip);
}

QImage dialogCloseGlyph(const QColor &cross)
{
    // The dialog's close button is 16 x 16 and shows the image from its
    // top-left corner, so the cross is centred on the visible 16 x 16 part
    // (centre 7.5) and spans 4..11; the last two rows and columns stay plain.
    return crossGlyph(18, 7.5, 4, cross, Palette::AboutStrip);
}
