#include "mainbackground.h"

#include "blur.h"
#include "colours.h"
#include "glow.h"
#include "logo.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace {

using namespace MainLayout;

constexpr int BodyHeight = Height - StripHeight;
constexpr int BlurRadius = 14;

// The heading labels sit here (window coordinates); the backdrop stays quiet
// there so the white text reads well.
const QRect HeadingArea(300, 255, 400, 120);

// Small deterministic generator so the backdrop is identical on every run.
class Lcg
{
public:
    explicit Lcg(quint32 seed)
        : m_state(seed)
    {}
    double next() // in [0, 1)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) / double(1u << 24);
    }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    quint32 m_state;
};

// Out-of-focus light discs, kept away from the heading and the panel.
void addBokeh(QPainter &p)
{
    Lcg rng(0x5EED1234u);
    int placed = 0;
    for (int attempt = 0; attempt < 200 && placed < 22; ++attempt) {
        const double r = rng.range(14, 56);
        const QPointF c(rng.range(0, Width), rng.range(StripHeight, PanelTop + 40));
        const QRectF disc(c.x() - r, c.y() - r, 2 * r, 2 * r);
        if (disc.intersects(HeadingArea.adjusted(-20, -20, 20, 20)))
            continue;
        if (disc.intersects(QRectF(LogoX - 10, LogoY - 10, LogoW + 20, LogoH + 20)))
            continue;
        const bool warm = rng.next() < 0.35;
        const int alpha = int(rng.range(7, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(warm ? QColor(236, 140, 60, alpha) : QColor(200, 220, 235, alpha));
        p.drawEllipse(disc.translated(0, -StripHeight));
        ++placed;
    }
}

// The dark backdrop below the strip, painted soft and then blurred.
QImage blurredBody(int scale)
{
    QImage body(Width * scale, BodyHeight * scale, QImage::Format_RGB32);
    QPainter p(&body);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (scale != 1)
        p.scale(scale, scale);

    QLinearGradient base(0, 0, 0, BodyHeight);
    base.setColorAt(0.0, Palette::BackdropTop);
    base.setColorAt(1.0, Palette::BackdropBottom);
    p.fillRect(QRect(0, 0, Width, BodyHeight), base);

    const double shiftY = -StripHeight;
    addGlow(p, QPointF(960, 70 + shiftY), 430, QColor(70, 100, 140, 34));
    addGlow(p, QPointF(40, 640 + shiftY), 470, QColor(236, 117, 22, 26));
    addGlow(p, QPointF(LogoX + LogoW / 2.0, LogoY + LogoH / 2.0 + shiftY), 240,
            QColor(183, 215, 126, 26));
    addBokeh(p);

    // A wide, faint diagonal sheen across the upper left.
    QLinearGradient sheen(0, 0, 420, 300);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 10));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawPolygon(QPolygonF({QPointF(0, 60), QPointF(300, 0), QPointF(420, 0), QPointF(0, 330)}));
    p.end();

    boxBlur(body, BlurRadius * scale);
    return body;
}

// Square corners so that every pixel of the panel's rectangle, corners
// included, belongs to the panel.
void drawPanel(QPainter &p)
{
    const QRect outer(QPoint(PanelLeft, PanelTop), QPoint(PanelRight, PanelBottom));
    const QRect inner = outer.adjusted(1, 1, -1, -1);

    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(outer, QColor(0x3A, 0x3C, 0x40)); // 1-px border, left showing round the fill

    QLinearGradient fill(0, inner.top(), 0, inner.bottom());
    fill.setColorAt(0.0, QColor(0x2A, 0x2B, 0x2E));
    fill.setColorAt(1.0, QColor(0x23, 0x24, 0x27));
    p.fillRect(inner, fill);

    // A faint line under the top border catches the light.
    p.fillRect(QRect(inner.left(), inner.top(), inner.width(), 1), QColor(0x31, 0x32, 0x35));
}

} // namespace

QImage mainBackground(int scale)
{
    QImage image(Width * scale, Height * scale, QImage::Format_RGB32);
    QPainter p(&image);
    // The body is drawn at its own pixel size; everything else in window units.
    p.drawImage(0, StripHeight * scale, blurredBody(scale));
    if (scale != 1)
        p.scale(scale, scale);

    // A hairline separates the title strip from the body.
    p.fillRect(QRect(0, StripHeight, Width, 1), QColor(0x26, 0x27, 0x29));

    drawLogo(p, QRectF(LogoX, LogoY, LogoW, LogoH));
    drawPanel(p);

    p.fillRect(QRect(0, 0, Width, StripHeight), Palette::MainStrip);
    p.end();

    // Stored with an alpha channel like the other PNGs, every pixel opaque.
    return image.convertToFormat(QImage::Format_ARGB32);
}
