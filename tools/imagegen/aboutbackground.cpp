#include "aboutbackground.h"

#include "colours.h"
#include "logo.h"

#include <QImage>
#include <QPainter>

namespace {

using namespace AboutLayout;

// A light disc with a dark "i" cut into it, confined to its 17 x 17 box.
void drawInfoSymbol(QPainter &p)
{
    const QRectF box(InfoX, InfoY, InfoSize, InfoSize);
    const double cx = box.center().x();

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD8, 0xD8, 0xD8));
    p.drawEllipse(box);

    p.setBrush(Palette::AboutStrip);
    p.drawEllipse(QPointF(cx, InfoY + 4.2), 1.4, 1.4);
    p.drawRect(QRectF(cx - 1.1, InfoY + 6.8, 2.2, 6.8));
    p.restore();
}

} // namespace

QImage aboutBackground(int scale)
{
    QImage image(Width * scale, Height * scale, QImage::Format_RGB32);
    image.fill(Palette::AboutOutline); // leaves the 1-px frame once the inside is filled

    QPainter p(&image);
    if (scale != 1)
        p.scale(scale, scale);
    p.fillRect(QRect(1, StripFirstRow, Width - 2, StripLastRow - StripFirstRow + 1),
               Palette::AboutStrip);
    p.fillRect(QRect(1, StripLastRow + 1, Width - 2, Height - 2 - StripLastRow),
               Palette::AboutBody);
    drawInfoSymbol(p);
    drawLogo(p, QRectF(LogoX, LogoY, LogoW, LogoH));
    p.end();
    return image;
}
