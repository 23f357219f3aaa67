#pragma once

#include <QString>

class QImage;

// Writes an 8-bit RGBA, non-interlaced PNG. The image is always stored with
// an alpha channel, even when it is fully opaque, so every PNG of the bundle
// has the same layout.
bool writePngRgba(const QImage &image, const QString &path);
