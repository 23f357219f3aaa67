#pragma once

class QImage;

// Softens an opaque RGB32 image in place with three box-blur passes in each
// direction, which is close enough to a Gaussian for background art.
void boxBlur(QImage &image, int radius);
