/*
 * Blurs by averaging along each row and then each column, three times over. Both directions go
 * through one helper, told apart only by the step between neighbouring pixels, and share one
 * scratch buffer.
 */
#include "blur.h"

#include <QImage>
#include <QRgb>

#include <vector>

namespace {

// One running-sum pass along a line of n pixels reached through step.
// Samples beyond either end repeat the edge pixel so the borders don't darken.
void blurLine(QRgb *first, int n, int step, int radius, std::vector<QRgb> &scratch)
{
    // The copy is needed because the running sum still subtracts original values that the loop has
    // already overwritten.
    scratch.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        scratch[size_t(i)] = first[i * step];

    auto at = [&](int i) { return scratch[size_t(qBound(0, i, n - 1))]; };
    const int window = 2 * radius + 1;

    int r = 0, g = 0, b = 0;
    // With radius 2, pixel 0 sums indices -2 to 2, so the edge pixel counts three times.
    for (int i = -radius; i <= radius; ++i) {
        r += qRed(at(i));
        g += qGreen(at(i));
        b += qBlue(at(i));
    }
    for (int i = 0; i < n; ++i) {
        // Half the window is added to round to nearest: 14 over 5 gives 3, not 2.
        first[i * step] =
            qRgb((r + window / 2) / window, (g + window / 2) / window, (b + window / 2) / window);
        const QRgb in = at(i + radius + 1);
        const QRgb out = at(i - radius);
        r += qRed(in) - qRed(out);
        g += qGreen(in) - qGreen(out);
        b += qBlue(in) - qBlue(out);
    }
}

} // namespace

void boxBlur(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const int stride = image.bytesPerLine() / int(sizeof(QRgb));
    auto *pixels = reinterpret_cast<QRgb *>(image.bits());
    std::vector<QRgb> scratch;

    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            blurLine(pixels + y * stride, w, 1, radius, scratch);
        for (int x = 0; x < w; ++x)
            blurLine(pixels + x, h, stride, radius, scratch);
    }
}
