#pragma once

class QColor;
class QImage;

// The small title-strip pictures. They are drawn pixel by pixel without
// anti-aliasing: each glyph is a single exact colour on the exact strip
// colour, so the buttons blend into the strip and the hover colour is
// unmistakable.

// Three horizontal bars centred in a 40 x 40 square (options button).
QImage menuGlyph(const QColor &bars, const QColor &background, bool withPointer);

// One horizontal bar centred in a 20 x 20 square (minimise button).
QImage minimiseGlyph(const QColor &bar, const QColor &background);

// A diagonal cross centred on pixel coordinate (centre, centre) of a
// size x size square, reaching halfExtent pixels from the centre each way.
// centre may fall between two pixels (n + 0.5).
QImage crossGlyph(int size, double centre, int halfExtent, const QColor &cross,
                  const QColor &background);

// The two close buttons, built on crossGlyph.
QImage windowCloseGlyph(const QColor &cross);  // 20 x 20, main window strip
QImage dialogCloseGlyph(const QColor &cross);  // 18 x 18, About title strip
