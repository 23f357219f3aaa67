/*
 * Paints the emblem in fixed 166 x 137 units and lets a painter transform fit it to the caller's
 * rectangle. drawLogo sets up that transform, then paints the badge, the equaliser over it and the
 * letters below, so the helpers need not know the target size. Each of these three parts sets its
 * own pen and brush, since the one before may leave others behind; the save and restore in
 * drawLogo keep all of it from the caller.
 */
#include "logo.h"

#include "colours.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace {

// Geometry of the emblem in its own 166 x 137 units.
constexpr double BadgeCx = 83.0;
constexpr double BadgeCy = 41.0;
// The stroke is centred on the outline, so the top mitre reaches about 2.9 units above the vertex
// at y = 3 and barely stays inside the emblem; a larger radius or stroke would cross its top edge.
constexpr double BadgeRadius = 38.0;
constexpr double BadgeStroke = 5.0;

constexpr double LettersTop = 95.0;
constexpr double LettersBottom = 137.0;
constexpr double LetterStroke = 9.0;

QPolygonF hexagon(double cx, double cy, double radius)
{
    QPolygonF poly;
    for (int i = 0; i < 6; ++i) {
        const double a = qDegreesToRadians(-90.0 + 60.0 * i); // point at the top
        poly << QPointF(cx + radius * qCos(a), cy + radius * qSin(a));
    }
    return poly;
}

void drawBadge(QPainter &p)
{
    QLinearGradient ring(0, BadgeCy - BadgeRadius, 0, BadgeCy + BadgeRadius);
    ring.setColorAt(0.0, Palette::BrandGreen);
    ring.setColorAt(1.0, Palette::BrandGreenDeep);

    // A faint fill keeps the badge readable on any backdrop.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 14));
    p.drawPolygon(hexagon(BadgeCx, BadgeCy, BadgeRadius));

    QPen pen(QBrush(ring), BadgeStroke);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(hexagon(BadgeCx, BadgeCy, BadgeRadius));
}

// Five equaliser bars on a common floor; their tops fall towards the middle
// and trace a "V". The middle bar carries the orange accent.
void drawEqualiser(QPainter &p)
{
    constexpr double floorY = 60.0;
    constexpr double barWidth = 6.0;
    constexpr double pitch = 11.0;
    const double tops[5] = {24.0, 32.0, 40.0, 32.0, 24.0};

    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // Centres run 61, 72, 83, 94, 105, symmetric about the badge's axis.
        const double cx = BadgeCx + (i - 2) * pitch;
        const QRectF bar(cx - barWidth / 2, tops[i], barWidth, floorY - tops[i]);
        if (i == 2) {
            p.setBrush(Palette::BrandOrange);
        } else {
            QLinearGradient g(0, bar.top(), 0, bar.bottom());
            g.setColorAt(0.0, Palette::BrandGreen);
            g.setColorAt(1.0, Palette::BrandGreenDeep);
            p.setBrush(g);
        }
        p.drawRoundedRect(bar, barWidth / 2, barWidth / 2);
    }
}

// Letter strokes run past the band and are clipped to it, which gives every
// letter flat, horizontal ends without per-letter end caps.
constexpr double BandOverrun = 20.0;

QPointF unit(QPointF a, QPointF b)
{
    // The points must differ: equal ones have zero length and would divide by zero.
    const QPointF d = b - a;
    return d / qSqrt(d.x() * d.x() + d.y() * d.y());
}

void strokeThroughBand(QPainter &p, QPointF a, QPointF b)
{
    const QPointF u = unit(a, b);
    p.drawLine(a - u * BandOverrun, b + u * BandOverrun);
}

// Like strokeThroughBand, but starts exactly at a (for a stroke that grows out
// of another one, such as the leg of the R).
void strokeOutOfBand(QPainter &p, QPointF a, QPointF b)
{
    p.drawLine(a, b + unit(a, b) * BandOverrun);
}

void drawLetterV(QPainter &p, double x0, double x1)
{
    const double half = LetterStroke / 2;
    const QPointF bottom((x0 + x1) / 2, LettersBottom);
    // Both strokes aim at one point on the band's lower edge, so they join there and their crossed
    // ends fall in the clipped part.
    strokeThroughBand(p, QPointF(x0 + half, LettersTop), bottom);
    strokeThroughBand(p, QPointF(x1 - half, LettersTop), bottom);
}

void drawLetterX(QPainter &p, double x0, double x1)
{
    const double half = LetterStroke / 2;
    strokeThroughBand(p, QPointF(x0 + half, LettersTop), QPointF(x1 - half, LettersBottom));
    strokeThroughBand(p, QPointF(x1 - half, LettersTop), QPointF(x0 + half, LettersBottom));
}

void drawLetterR(QPainter &p, double x0, double x1)
{
    const double half = LetterStroke / 2;
    const double stemX = x0 + half;
    // Half a stroke below the band's top, so the bowl's outer edge lies flush with it. For x0 =
    // 117 and x1 = 151 the bowl runs from y = 99.5 to 119 with radius 9.75, and its outer right
    // edge lands on 151.
    const double bowlTop = LettersTop + half;
    const double bowlBottom = LettersTop + 24.0;
    const double bowlRadius = (bowlBottom - bowlTop) / 2;
    const double bowlRight = x1 - half;

    p.drawLine(QPointF(stemX, LettersTop - BandOverrun),
               QPointF(stemX, LettersBottom + BandOverrun));

    QPainterPath bowl;
    bowl.moveTo(stemX, bowlTop);
    bowl.lineTo(bowlRight - bowlRadius, bowlTop);
    // From the top (90 degrees) clockwise to the bottom; a negative sweep is clockwise in Qt.
    bowl.arcTo(QRectF(bowlRight - 2 * bowlRadius, bowlTop, 2 * bowlRadius, 2 * bowlRadius), 90,
               -180);
    bowl.lineTo(stemX, bowlBottom);
    p.drawPath(bowl);

    // The leg starts on the bowl's lower centre line, where the bowl's stroke covers its slanted
    // end. Extended backwards like the other strokes, it would show inside the bowl.
    strokeOutOfBand(p, QPointF(stemX + 9.0, bowlBottom), QPointF(bowlRight, LettersBottom));
}

void drawLetters(QPainter &p)
{
    p.save();
    p.setClipRect(QRectF(0, LettersTop, LogoWidth, LettersBottom - LettersTop));
    // Without this the brush left by the equaliser would fill the bowl of the R.
    p.setBrush(Qt::NoBrush);

    QPen pen(Palette::BrandLetters, LetterStroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pen);
    drawLetterV(p, 15.0, 55.0);

    pen.setColor(Palette::BrandGreen);
    // The painter keeps its own copy of the pen, so a colour change needs setPen again.
    p.setPen(pen);
    drawLetterX(p, 67.0, 105.0);

    pen.setColor(Palette::BrandLetters);
    p.setPen(pen);
    drawLetterR(p, 117.0, 151.0);
    p.restore();
}

} // namespace

void drawLogo(QPainter &painter, const QRectF &target)
{
    // The tighter side decides: a 128 x 106 target gives min(0.771, 0.774) = 0.771, leaving a
    // little spare height that the origin splits evenly.
    const double scale = qMin(target.width() / LogoWidth, target.height() / LogoHeight);
    const QPointF origin(target.center().x() - LogoWidth * scale / 2,
                         target.center().y() - LogoHeight * scale / 2);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(origin);
    painter.scale(scale, scale);
    drawBadge(painter);
    drawEqualiser(painter);
    drawLetters(painter);
    painter.restore();
}
