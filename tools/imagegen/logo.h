#pragma once

class QPainter;
class QRectF;

// The VXRTUNE emblem: a hexagonal badge holding a small equaliser whose bar
// tops form a "V", above the letters "VXR". Drawn from vector shapes only, so
// it looks the same at every size and on every machine (no fonts involved).
// The emblem keeps its proportions and is centred inside target.
void drawLogo(QPainter &painter, const QRectF &target);

// Natural size of the emblem in its own units (width x height = 166 x 137).
constexpr double LogoWidth = 166.0;
constexpr double LogoHeight = 137.0;
