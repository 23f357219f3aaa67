#pragma once

#include <QString>

class QImage;

// Writes an uncompressed 24-bit Windows bitmap (BITMAPINFOHEADER, bottom-up
// rows). Two zero bytes follow the pixel data, as in the bitmaps the launcher
// has always shipped, and the file header's size field counts them.
bool writeBmp24(const QImage &image, const QString &path);

// Size in bytes of the file writeBmp24 produces for a width x height image.
qint64 bmp24FileSize(int width, int height);
