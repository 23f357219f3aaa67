#pragma once

#include <QString>

class QImage;

// Writes a single-image Windows icon: a 32-bpp DIB with straight (not
// premultiplied) alpha, doubled height and a 1-bpp AND mask, which is the form
// every Windows version since XP reads with full transparency.
bool writeIco32(const QImage &image, const QString &path);

// Bytes of the image entry (header, colour pixels and mask) for a square icon.
qint64 ico32ImageSize(int width, int height);
