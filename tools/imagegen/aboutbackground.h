#pragma once

class QImage;

// The 348 x 204 About dialog background: a 1-px outline, the title strip
// with an information symbol, and the body with the logo.
// scale 2 draws it at twice the pixels, for high-DPI screens.
QImage aboutBackground(int scale = 1);

namespace AboutLayout {
constexpr int Width = 348;
constexpr int Height = 204;
constexpr int StripFirstRow = 1, StripLastRow = 28;           // body from row 29
constexpr int InfoX = 11, InfoY = 7, InfoSize = 17;           // x 11..27, y 7..23
constexpr int LogoX = 21, LogoY = 75, LogoW = 61, LogoH = 49; // x 21..81, y 75..123
} // namespace AboutLayout
