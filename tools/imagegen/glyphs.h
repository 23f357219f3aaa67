#pragma once

class QColor;
class QImage;

// The small title-strip pictures. They are drawn pixel by pixel without
// anti-aliasing: each glyph is a single exact colour on the exact strip
// colour, so the buttons blend into the strip and the hover colour is
// unmistakable. scale 2 draws each at twice the pixels, with strokes
// re-drawn at that resolution (not enlarged), for high-DPI screens.

// Three horizontal bars centred in a 40 x 40 square (options button).
QImage menuGlyph(const QColor &bars, const QColor &background, bool withPointer, int scale = 1);

// One horizontal bar centred in a 20 x 20 square (minimise button).
QImage minimiseGlyph(const QColor &bar, const QColor &background, int scale = 1);

// A diagonal cross centred on pixel coordinate (centre, centre) of a
// size x size square, reaching halfExtent pixels from the centre each way.
// centre may fall between two pixels (n + 0.5). A pixel is part of a stroke
// within halfWidth of a diagonal (1 gives strokes about two pixels thick).
QImage crossGlyph(int size, double centre, int halfExtent, double halfWidth, const QColor &cross,
                  const QColor &background);

// The two close buttons, built on crossGlyph.
QImage windowCloseGlyph(const QColor &cross, int scale = 1); // 20 x 20, main window strip
QImage dialogCloseGlyph(const QColor &cross, int scale = 1); // 18 x 18, About title strip
