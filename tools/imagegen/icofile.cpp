#include "icofile.h"

#include "littleendian.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

namespace {

constexpr int DirSize = 6;
constexpr int DirEntrySize = 16;
constexpr int InfoHeaderSize = 40;

// AND-mask rows hold one bit per pixel and are padded to 32 bits.
int maskStride(int width)
{
    return ((width + 31) / 32) * 4;
}

// The directory stores 256 as 0 because the field is a single byte.
quint8 dirDimension(int v)
{
    return v >= 256 ? 0 : quint8(v);
}

} // namespace

qint64 ico32ImageSize(int width, int height)
{
    return InfoHeaderSize + qint64(width) * height * 4 + qint64(maskStride(width)) * height;
}

bool writeIco32(const QImage &image, const QString &path)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    const quint32 colourBytes = quint32(w) * quint32(h) * 4;
    const quint32 maskBytes = quint32(maskStride(w)) * quint32(h);
    const quint32 imageBytes = quint32(ico32ImageSize(w, h));

    QByteArray out;

    // ICONDIR
    putU16(out, 0); // reserved
    putU16(out, 1); // type: icon
    putU16(out, 1); // one image

    // ICONDIRENTRY
    putU8(out, dirDimension(w));
    putU8(out, dirDimension(h));
    putU8(out, 0);  // no palette
    putU8(out, 0);  // reserved
    putU16(out, 1); // planes
    putU16(out, 32);
    putU32(out, imageBytes);
    putU32(out, DirSize + DirEntrySize);

    // BITMAPINFOHEADER; the height covers the colour pixels and the mask.
    putU32(out, InfoHeaderSize);
    putU32(out, quint32(w));
    putU32(out, quint32(h * 2));
    putU16(out, 1);
    putU16(out, 32);
    putU32(out, 0); // BI_RGB
    putU32(out, colourBytes + maskBytes);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);

    // Colour pixels, bottom-up, stored as B, G, R, A.
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            putU8(out, quint8(qBlue(line[x])));
            putU8(out, quint8(qGreen(line[x])));
            putU8(out, quint8(qRed(line[x])));
            putU8(out, quint8(qAlpha(line[x])));
        }
    }

    // AND mask, bottom-up: a set bit marks a fully transparent pixel, for
    // readers that ignore the alpha channel.
    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QByteArray row(maskStride(w), '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(row);
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(out) == out.size();
}
