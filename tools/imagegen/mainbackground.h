#pragma once

class QImage;

// The 1000 x 600 main-window background: the flat title strip, a softly
// blurred dark backdrop, the logo and the lighter panel behind the six model
// buttons. Fully opaque.
// scale 2 draws the same picture at twice the pixels, for high-DPI screens.
QImage mainBackground(int scale = 1);

// Where the pieces sit; the window places its widgets on the same grid.
namespace MainLayout {
constexpr int Width = 1000;
constexpr int Height = 600;
constexpr int StripHeight = 45;
constexpr int LogoX = 416, LogoY = 124, LogoW = 166, LogoH = 137;
constexpr int PanelLeft = 22, PanelTop = 398, PanelRight = 978, PanelBottom = 578; // inclusive
} // namespace MainLayout
