/*
 * Paints a radial gradient whose two stops differ only in alpha, leaving the painter's pen and
 * brush changed.
 */
#include "glow.h"

#include <QPainter>
#include <QRadialGradient>

void addGlow(QPainter &p, QPointF centre, double radius, QColor colour)
{
    QRadialGradient g(centre, radius);
    g.setColorAt(0.0, colour);
    colour.setAlpha(0);
    g.setColorAt(1.0, colour);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}
