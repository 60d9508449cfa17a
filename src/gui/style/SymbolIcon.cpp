/*
 * Provides icons by symbol name. icon() returns the first theme icon listed for the symbol and
 * otherwise a vector drawing, while tinted() always uses the drawing in the given colour. Each
 * drawing paints on a 24 × 24 grid in one colour, and DrawingEngine scales it to the rect being
 * painted. The table maps each name to its drawing and its theme names; an unknown name gives a
 * null QIcon.
 */
#include "gui/style/SymbolIcon.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>
#include <functional>

namespace Tavlo::SymbolIcon {
namespace {

// Every drawing is made on a 24 × 24 grid.
constexpr qreal Grid = 24.0;

using Drawing = std::function<void(QPainter &, const QColor &)>;

// Round caps and joins; the default 1.8 grid units becomes 1.5 px at a 20 px icon.
QPen line(const QColor &color, qreal width = 1.8)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath circle(qreal x, qreal y, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(x, y), r, r);
    return path;
}

// Fills with no pen, so the shape's edge is exactly the path.
void fill(QPainter &p, const QPainterPath &path, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

// Clears the brush because the painter keeps the brush set by an earlier fill.
void stroke(QPainter &p, const QPainterPath &path, const QColor &color, qreal width = 1.8)
{
    p.setPen(line(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The light mark drawn on a filled shape.
QColor markColor()
{
    return Qt::white;
}

void gear(QPainter &p, const QColor &c)
{
    // A body of radius 7.2 is united with eight teeth, one every 45°. Each tooth spans 5.3 to 10.8
    // units from the centre, and a 3.2 hole is cut out afterwards.
    QPainterPath shape = circle(12, 12, 7.2);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-2.1, -10.8, 4.2, 5.5), 1.0, 1.0);
        QTransform turn;
        // QTransform applies the later rotate first, so each tooth turns about the origin and is
        // then moved to the centre.
        turn.translate(12, 12);
        turn.rotate(i * 45.0);
        shape = shape.united(turn.map(tooth));
    }
    fill(p, shape.subtracted(circle(12, 12, 3.2)), c);
}

void calendar(QPainter &p, const QColor &c)
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(3, 4.5, 18, 16.5), 2.5, 2.5);
    stroke(p, frame, c);
    QPainterPath band;
    band.addRect(QRectF(3, 4.5, 18, 4.5));
    // The top band is clipped to the rounded frame so its corners follow the frame's rounding.
    fill(p, band.intersected(frame), c);
    p.setPen(line(c, 2.0));
    p.drawLine(QPointF(7.5, 2.5), QPointF(7.5, 6));
    p.drawLine(QPointF(16.5, 2.5), QPointF(16.5, 6));
    // Six dots in two rows of three, at x 7.5, 12 and 16.5 and y 13 and 17.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col)
            fill(p, circle(7.5 + col * 4.5, 13 + row * 4, 1.1), c);
    }
}

void bell(QPainter &p, const QColor &c)
{
    QPainterPath body;
    body.moveTo(6, 16.5);
    body.lineTo(6, 11);
    body.cubicTo(6, 7.4, 8.6, 5, 12, 5);
    body.cubicTo(15.4, 5, 18, 7.4, 18, 11);
    body.lineTo(18, 16.5);
    body.lineTo(19.8, 18.5);
    body.lineTo(4.2, 18.5);
    body.closeSubpath();
    stroke(p, body, c);
    fill(p, circle(12, 3.6, 1.3), c);
    QPainterPath clapper;
    clapper.moveTo(9.8, 20.2);
    clapper.cubicTo(10.2, 21.6, 13.8, 21.6, 14.2, 20.2);
    stroke(p, clapper, c);
}

// A circle open at the top right, its arrowhead pointing on clockwise.
void arrowClockwise(QPainter &p, const QColor &c)
{
    QPainterPath arc;
    // Qt angles run counter-clockwise from three o'clock, so the 300° sweep from 60° ends at 0°.
    // That leaves the gap between 0° and 60°, with the arrowhead near the 60° point.
    arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
    arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
    stroke(p, arc, c, 2.0);
    QPainterPath head;
    head.moveTo(14.2, 2.6);
    head.lineTo(20.2, 5.2);
    head.lineTo(15.4, 9.6);
    head.closeSubpath();
    fill(p, head, c);
}

void lockShield(QPainter &p, const QColor &c)
{
    QPainterPath shield;
    shield.moveTo(12, 2.5);
    shield.lineTo(19.5, 5.5);
    shield.lineTo(19.5, 11);
    shield.cubicTo(19.5, 16, 16, 19.6, 12, 21.5);
    shield.cubicTo(8, 19.6, 4.5, 16, 4.5, 11);
    shield.lineTo(4.5, 5.5);
    shield.closeSubpath();
    stroke(p, shield, c);
    QPainterPath body;
    // A filled lock body under a thinner 1.5 shackle, inside the stroked shield.
    body.addRoundedRect(QRectF(9, 11, 6, 5), 1.0, 1.0);
    fill(p, body, c);
    QPainterPath shackle;
    shackle.moveTo(10.2, 11.2);
    shackle.lineTo(10.2, 9.8);
    shackle.cubicTo(10.2, 7.4, 13.8, 7.4, 13.8, 9.8);
    shackle.lineTo(13.8, 11.2);
    stroke(p, shackle, c, 1.5);
}

void infoCircle(QPainter &p, const QColor &c)
{
    stroke(p, circle(12, 12, 9.5), c);
    fill(p, circle(12, 7.6, 1.35), c);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(11, 10.3, 2, 7.4), 0.8, 0.8);
    fill(p, bar, c);
}

void checkmarkCircleFill(QPainter &p, const QColor &c)
{
    fill(p, circle(12, 12, 10.5), c);
    QPainterPath check;
    check.moveTo(7.3, 12.4);
    check.lineTo(10.5, 15.6);
    check.lineTo(16.7, 8.6);
    // The check is stroked in markColor so it stays visible on the filled disc.
    stroke(p, check, markColor(), 2.3);
}

void exclamationTriangleFill(QPainter &p, const QColor &c)
{
    QPainterPath triangle;
    triangle.moveTo(12, 3);
    triangle.lineTo(21.6, 20);
    triangle.lineTo(2.4, 20);
    triangle.closeSubpath();
    // Drawing with a 2.4 round-join pen and a brush in one call rounds the triangle's corners.
    p.setPen(line(c, 2.4));
    p.setBrush(c);
    p.drawPath(triangle);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(11, 8, 2, 6.8), 0.9, 0.9);
    fill(p, bar, markColor());
    fill(p, circle(12, 17.2, 1.25), markColor());
}

void questionCircle(QPainter &p, const QColor &c)
{
    stroke(p, circle(12, 12, 9.5), c);
    QPainterPath hook;
    hook.moveTo(9.1, 9.4);
    hook.cubicTo(9.1, 7.5, 10.4, 6.4, 12, 6.4);
    hook.cubicTo(13.7, 6.4, 15, 7.6, 15, 9.2);
    hook.cubicTo(15, 11.5, 12, 11.7, 12, 14);
    stroke(p, hook, c);
    fill(p, circle(12, 17.2, 1.25), c);
}

void globe(QPainter &p, const QColor &c)
{
    constexpr qreal r = 9.5;
    stroke(p, circle(12, 12, r), c, 1.6);
    QPainterPath meridian;
    meridian.addEllipse(QPointF(12, 12), 4.2, r);
    stroke(p, meridian, c, 1.4);
    p.setPen(line(c, 1.4));
    p.drawLine(QPointF(12 - r, 12), QPointF(12 + r, 12));
    // The latitude lines at y 7.2 and 16.8 are 4.8 from the centre, so each meets the circle
    // sqrt(9.5² − 4.8²) ≈ 8.2 either side.
    const qreal half = std::sqrt(r * r - 4.8 * 4.8);
    p.drawLine(QPointF(12 - half, 7.2), QPointF(12 + half, 7.2));
    p.drawLine(QPointF(12 - half, 16.8), QPointF(12 + half, 16.8));
}

void puzzlePieceFill(QPainter &p, const QColor &c)
{
    QPainterPath piece;
    piece.addRoundedRect(QRectF(3.5, 7.5, 13, 13), 1.5, 1.5);
    // Two knobs of radius 2.8 sit on the square's top and right edges.
    piece = piece.united(circle(10, 7.5, 2.8)).united(circle(16.5, 14, 2.8));
    fill(p, piece, c);
}

void videoFill(QPainter &p, const QColor &c)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(2, 6.5, 13.5, 11), 2.5, 2.5);
    QPainterPath lens;
    lens.moveTo(16.5, 11);
    lens.lineTo(22, 7.5);
    lens.lineTo(22, 16.5);
    lens.lineTo(16.5, 13);
    lens.closeSubpath();
    // Uniting before the fill paints the overlap once, which matters for the 40% alpha of disabled
    // icons.
    fill(p, body.united(lens), c);
}

void micFill(QPainter &p, const QColor &c)
{
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(9, 2.5, 6, 11.5), 3, 3);
    fill(p, capsule, c);
    QPainterPath stand;
    stand.moveTo(6, 11);
    stand.cubicTo(6, 14.6, 8.7, 17, 12, 17);
    stand.cubicTo(15.3, 17, 18, 14.6, 18, 11);
    stroke(p, stand, c);
    p.setPen(line(c));
    p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
    p.drawLine(QPointF(8.5, 20.5), QPointF(15.5, 20.5));
}

void displayArrowDown(QPainter &p, const QColor &c)
{
    QPainterPath screen;
    screen.addRoundedRect(QRectF(2.5, 3.5, 19, 13), 1.8, 1.8);
    stroke(p, screen, c, 1.6);
    p.setPen(line(c, 1.6));
    p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
    p.drawLine(QPointF(8.5, 20.5), QPointF(15.5, 20.5));
    p.setPen(line(c, 1.8));
    p.drawLine(QPointF(12, 6.3), QPointF(12, 13));
    QPainterPath head;
    head.moveTo(9.2, 10.4);
    head.lineTo(12, 13.2);
    head.lineTo(14.8, 10.4);
    stroke(p, head, c);
}

// A drawing and the theme icon names that icon() tries first, in order.
struct Symbol
{
    Drawing draw;
    QStringList themeNames;
};

const QHash<QString, Symbol> &symbols()
{
    // A function-local static, built on first call and shared afterwards.
    static const QHash<QString, Symbol> table{
        {QStringLiteral("gearshape"), {gear, {QStringLiteral("preferences-system")}}},
        {QStringLiteral("calendar"), {calendar, {QStringLiteral("x-office-calendar")}}},
        // Drawn: icon themes disagree on what a notifications icon shows
        // (Adwaita's is a projector), and a bell is what the tab means.
        {QStringLiteral("bell"), {bell, {}}},
        // Drawn in the text colour: themes draw refresh icons so pale that
        // they read as disabled.
        {QStringLiteral("arrow.clockwise"), {arrowClockwise, {}}},
        {QStringLiteral("lock.shield"),
         {lockShield, {QStringLiteral("security-high"), QStringLiteral("preferences-system-privacy")}}},
        {QStringLiteral("info.circle"),
         {infoCircle, {QStringLiteral("help-about"), QStringLiteral("dialog-information")}}},
        {QStringLiteral("checkmark.circle.fill"), {checkmarkCircleFill, {}}},
        {QStringLiteral("exclamationmark.triangle.fill"), {exclamationTriangleFill, {}}},
        {QStringLiteral("questionmark.circle"), {questionCircle, {}}},
        {QStringLiteral("globe"),
         {globe, {QStringLiteral("web-browser"), QStringLiteral("applications-internet")}}},
        {QStringLiteral("puzzlepiece.extension.fill"),
         {puzzlePieceFill, {QStringLiteral("application-x-addon"), QStringLiteral("extension")}}},
        {QStringLiteral("video.fill"),
         {videoFill, {QStringLiteral("camera-web"), QStringLiteral("camera-video")}}},
        {QStringLiteral("mic.fill"), {micFill, {QStringLiteral("audio-input-microphone")}}},
        {QStringLiteral("display.and.arrow.down"), {displayArrowDown, {QStringLiteral("video-display")}}},
    };
    return table;
}

// Paints a drawing at any size, so it stays sharp on every scale factor.
class DrawingEngine final : public QIconEngine
{
public:
    DrawingEngine(Drawing draw, QColor color) : m_draw(std::move(draw)), m_color(std::move(color)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The drawing uses the largest centred square. A 32 × 24 rect gives side 24, an x offset
        // of 4 and a scale of 1.
        const qreal side = qMin(rect.width(), rect.height());
        if (side <= 0)
            return;
        // An invalid colour, which icon() passes, means the palette's text colour read at paint
        // time, so the icon follows palette changes.
        QColor color = m_color.isValid() ? m_color : QGuiApplication::palette().color(QPalette::WindowText);
        // A disabled icon keeps 40% of the colour's alpha.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / Grid, side / Grid);
        m_draw(*painter, color);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap canvas(size);
        // The canvas is cleared first so unpainted areas stay transparent.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return canvas;
    }

    QIconEngine *clone() const override { return new DrawingEngine(m_draw, m_color); }

private:
    Drawing m_draw;
    QColor m_color;
};

QIcon drawn(const QString &symbol, const QColor &color)
{
    const auto found = symbols().constFind(symbol);
    // An unknown symbol gives a null QIcon.
    if (found == symbols().constEnd())
        return {};
    return QIcon(new DrawingEngine(found->draw, color));
}

} // namespace

QIcon icon(const QString &symbol)
{
    // Theme names are tried in listed order; a symbol with none, or an unknown one, goes straight
    // to the drawing.
    for (const QString &name : themeNames(symbol)) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    // QColor() is invalid, which DrawingEngine reads as the palette's text colour.
    return drawn(symbol, QColor());
}

QIcon tinted(const QString &symbol, const QColor &color)
{
    return drawn(symbol, color);
}

QStringList themeNames(const QString &symbol)
{
    // value() returns a default Symbol for an unknown name, so the list is then empty.
    return symbols().value(symbol).themeNames;
}

bool hasDrawing(const QString &symbol)
{
    return symbols().contains(symbol);
}

} // namespace Tavlo::SymbolIcon
