#pragma once

class QImage;

// The 164 x 314 picture in the left panel of the setup program's welcome and
// finish pages: the launcher's dark backdrop with its glows, the logo in the
// upper half and a thin green-to-orange rule below it. Fully opaque; the
// setup takes it as a bitmap of exactly this size (it stretches it on
// screens scaled above 100 %), so there is no twice-the-pixels version.
QImage setupWelcomePicture();

namespace SetupLayout {
constexpr int Width = 164;
constexpr int Height = 314;
constexpr int LogoX = 18, LogoY = 62, LogoW = 128, LogoH = 106;
constexpr int RuleY = 196, RuleW = 96; // centred, 2 px high
} // namespace SetupLayout
