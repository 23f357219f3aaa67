#pragma once

class QImage;

// Model buttons, 172 x 64 with transparent corners: a rounded face on a dark
// rim. The caption is drawn by the button itself, not baked into the image.

// scale 2 draws them at twice the pixels, for high-DPI screens.

// At rest: a flat grey face.
QImage modelButtonNormal(int scale = 1);

// Under the cursor: a light green face with a soft glow in the middle. The
// glow is confined to an ellipse around the centre, so the outer parts of the
// face keep the plain face colour.
QImage modelButtonFocus(int scale = 1);

// Geometry of the glow, shared with anyone who needs to know which pixels of
// the hover face hold the plain colour.
namespace FocusGlow {
constexpr double CentreX = 86.0;
constexpr double CentreY = 32.0;
constexpr double RadiusX = 56.0;
constexpr double RadiusY = 28.0;
} // namespace FocusGlow
