/*
 * Assembles the whole bitmap in memory, headers first, then pixel rows from the bottom up, then
 * the trailer, and hands it to the file in one write. The size calculation and the writer share
 * the same row stride, so the size field agrees with the bytes appended.
 */
#include "bmpfile.h"

#include "littleendian.h"

#include <QByteArray>
#include <QFile>
#include <QImage>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int TrailerSize = 2;
constexpr quint32 PixelsPerMetre = 2835; // 72 dpi

// Rows of a 24-bit bitmap are padded to a multiple of four bytes.
int rowStride(int width)
{
    // Width 5 needs 15 bytes and rounds up to 16; width 4 needs 12 and stays there.
    return (width * 3 + 3) & ~3;
}

} // namespace

qint64 bmp24FileSize(int width, int height)
{
    return FileHeaderSize + InfoHeaderSize + qint64(rowStride(width)) * height + TrailerSize;
}

bool writeBmp24(const QImage &image, const QString &path)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    const int h = rgb.height();
    const int stride = rowStride(w);
    const quint32 pixelBytes = quint32(stride) * quint32(h);
    const quint32 fileSize = quint32(bmp24FileSize(w, h));

    QByteArray out;
    out.reserve(int(fileSize));

    // BITMAPFILEHEADER
    out.append("BM", 2);
    putU32(out, fileSize);
    putU16(out, 0);
    putU16(out, 0);
    putU32(out, FileHeaderSize + InfoHeaderSize);

    // BITMAPINFOHEADER; a positive height means bottom-up rows.
    putU32(out, InfoHeaderSize);
    putU32(out, quint32(w));
    putU32(out, quint32(h));
    putU16(out, 1);  // planes
    putU16(out, 24); // bits per pixel
    putU32(out, 0);  // BI_RGB
    // Leaves out the trailer that the file size includes: a 4 x 2 image has 24 pixel bytes in an
    // 80-byte file.
    putU32(out, pixelBytes);
    putU32(out, PixelsPerMetre);
    putU32(out, PixelsPerMetre);
    putU32(out, 0); // colours used
    putU32(out, 0); // important colours

    for (int y = h - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(line[x])));
            out.append(char(qGreen(line[x])));
            out.append(char(qRed(line[x])));
        }
        // Adds 0 to 3 bytes, as the stride requires.
        out.append(QByteArray(stride - w * 3, '\0'));
    }
    out.append(QByteArray(TrailerSize, '\0'));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as failure too.
    return file.write(out) == out.size();
}
