#pragma once

#include <QColor>

// The palette shared by all artwork. The strip and button colours must stay
// exact: the style sheets place these images on top of each other and the
// backgrounds of the small buttons have to melt into the strips behind them.
namespace Palette {

inline const QColor MainStrip(0x1E, 0x1E, 0x1E);    // title strip of the main window
inline const QColor AboutStrip(0x1A, 0x1A, 0x1A);   // title strip of the About dialog
inline const QColor AboutBody(0x2E, 0x2E, 0x2E);    // body of the About dialog
inline const QColor AboutOutline(0xB2, 0x63, 0x3C); // 1-px frame of the About dialog

// The dark backdrop behind the logo, top and bottom of its gradient
// (main window body, setup picture).
inline const QColor BackdropTop(0x19, 0x1A, 0x1C);
inline const QColor BackdropBottom(0x0F, 0x10, 0x11);

inline const QColor ButtonFace(0x66, 0x66, 0x68);  // model button at rest
inline const QColor ButtonFocus(0xB7, 0xD7, 0x7E); // model button under the cursor
inline const QColor ButtonRim(0x17, 0x17, 0x18);   // dark rim around both faces

inline const QColor MenuBars(0xF4, 0xF4, 0xF4);
inline const QColor MenuBarsHot(0xF2, 0x4F, 0x00);
inline const QColor MinBar(0xE2, 0xE2, 0xE2);
inline const QColor MinBarHot(0xEC, 0x75, 0x16);
inline const QColor CloseCross(0xBC, 0xBC, 0xBC);
inline const QColor CloseCrossHot(0xF4, 0x79, 0x16);
inline const QColor DialogCross(0xED, 0xED, 0xED);
inline const QColor DialogCrossHot(0xED, 0x26, 0x26);
inline const QColor Pointer(0xFF, 0xFF, 0xFF);

// Brand accents used by the logo; green and orange echo the hover colours.
inline const QColor BrandGreen(0xB7, 0xD7, 0x7E);
inline const QColor BrandGreenDeep(0x6F, 0x9A, 0x3A);
inline const QColor BrandOrange(0xF4, 0x79, 0x16);
inline const QColor BrandLetters(0xED, 0xED, 0xED);

} // namespace Palette
