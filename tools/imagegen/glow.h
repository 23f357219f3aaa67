#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

// A soft disc of light: colour at the centre, fading to nothing at radius.
// Backdrops layer a few of these before they are blurred.
void addGlow(QPainter &p, QPointF centre, double radius, QColor colour);
