#include "pngfile.h"

#include <QImage>
#include <QImageWriter>

bool writePngRgba(const QImage &image, const QString &path)
{
    // Qt's PNG writer picks colour type 6 (RGBA) for formats with alpha and
    // never interlaces.
    const QImage rgba = image.convertToFormat(QImage::Format_ARGB32);
    QImageWriter writer(path, "png");
    writer.setQuality(0); // for PNG, quality 0 means the strongest zlib compression
    return writer.write(rgba);
}
