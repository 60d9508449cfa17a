/*
 * Draws the reminder windows' shared pieces: colour and font helpers, painted camera and close
 * symbols in transparent pixmaps, a prominent button's style sheet, a rounded card and a wrapping,
 * eliding label. ElidedTextLabel lays its text out in displayedLines, and both sizeHint and
 * paintEvent go through that one method, so the lines measured are the lines drawn.
 */
#include "gui/reminders/ReminderArt.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QTextLayout>

namespace Tavlo {
namespace ReminderArt {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont font(qreal factor, QFont::Weight weight)
{
    // Scales whichever size the font carries: points when it has one, else pixels, at least 1; a
    // 13 px font scaled by 1.15 becomes round(14.95) = 15 px.
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * factor);
    else
        f.setPixelSize(qMax(1, qRound(f.pixelSize() * factor)));
    f.setWeight(weight);
    return f;
}

QPixmap videoSymbol(int width, const QColor &color, qreal devicePixelRatio, int trailingSpace)
{
    const qreal w = width;
    // Height is 0.64 of the width, rounded: 84 wide gives round(53.76) = 54 high.
    const qreal h = qRound(w * 0.64);
    QPixmap pixmap(QSize(width + trailingSpace, int(h)) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The body, and the lens widening to the right.
    painter.drawRoundedRect(QRectF(0, h * 0.06, w * 0.66, h * 0.88), h * 0.2, h * 0.2);
    QPainterPath lens;
    // The lens is a trapezoid from 71% of the width to the right edge, spanning 36–64% of the
    // height on its left side and 12–88% on its right.
    lens.moveTo(w * 0.71, h * 0.36);
    lens.lineTo(w, h * 0.12);
    lens.lineTo(w, h * 0.88);
    lens.lineTo(w * 0.71, h * 0.64);
    lens.closeSubpath();
    painter.drawPath(lens);
    return pixmap;
}

QPixmap closeCircleSymbol(int diameter, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(diameter, diameter) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal d = diameter;
    painter.drawEllipse(QRectF(0, 0, d, d));
    // The x is cut out, so whatever lies below shows through it.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::black, d * 0.12, Qt::SolidLine, Qt::RoundCap));
    // The two strokes run between a third and two thirds of the diameter, 12% of it thick with
    // round caps.
    const qreal a = d * 0.33;
    const qreal b = d * 0.67;
    painter.drawLine(QPointF(a, a), QPointF(b, b));
    painter.drawLine(QPointF(a, b), QPointF(b, a));
    return pixmap;
}

void makeProminent(QPushButton *button, const QColor &accent, const QColor &accentText, int radius,
                   int verticalPadding, int horizontalPadding)
{
    const auto rgba = [](const QColor &c) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(QString::number(c.red()), QString::number(c.green()), QString::number(c.blue()),
                 QString::number(c.alpha()));
    };
    const QString padding = QString::number(verticalPadding) + QStringLiteral("px ") +
                            QString::number(horizontalPadding) + QStringLiteral("px");
    // Hover and pressed states use a lighter and a darker accent; disabled fades the accent to 35%
    // alpha and the text to 70%.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: ") + rgba(accent) + QStringLiteral("; color: ") +
        rgba(accentText) + QStringLiteral("; border: none; border-radius: ") + QString::number(radius) +
        QStringLiteral("px; padding: ") + padding + QStringLiteral("; }") +
        QStringLiteral("QPushButton:hover { background-color: ") + rgba(accent.lighter(110)) +
        QStringLiteral("; }") + QStringLiteral("QPushButton:pressed { background-color: ") +
        rgba(accent.darker(115)) + QStringLiteral("; }") +
        QStringLiteral("QPushButton:disabled { background-color: ") + rgba(withAlpha(accent, 0.35)) +
        QStringLiteral("; color: ") + rgba(withAlpha(accentText, 0.7)) + QStringLiteral("; }"));
}

} // namespace ReminderArt

ReminderCard::ReminderCard(QColor fill, QColor border, int radius, QWidget *parent)
    : QWidget(parent), m_fill(std::move(fill)), m_border(std::move(border)), m_radius(radius)
{}

void ReminderCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Opaque fill in a masked window: the whole rectangle is filled without antialiasing and the
    // mask trims the corners; the rounded rect below then draws only the border, as no brush is
    // set.
    if (m_fill.alpha() == 255 && !window()->mask().isEmpty()) {
        // The window's shape cuts the corners off.
        painter.fillRect(rect(), m_fill);
        painter.setRenderHint(QPainter::Antialiasing);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_fill);
    }
    painter.setPen(m_border.alpha() > 0 ? QPen(m_border, 1) : QPen(Qt::NoPen));
    // Inset half a pixel so the 1 px pen lies on whole pixels inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

ElidedTextLabel::ElidedTextLabel(const QString &text, int maxLines, int maxTextWidth, QWidget *parent)
    : QLabel(text, parent), m_maxLines(qMax(1, maxLines)), m_maxTextWidth(maxTextWidth)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QStringList ElidedTextLabel::displayedLines(int width) const
{
    if (width <= 0)
        width = this->width();
    const QString full = text();
    QStringList lines;
    QTextLayout layout(full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < m_maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        // On the last allowed line, if text remains past it, everything from this line on is
        // simplified into one run and elided to the width; otherwise the line is taken as laid
        // out, trimmed.
        if (i == m_maxLines - 1 && start + line.textLength() < full.size()) {
            // The rest does not fit: the last line ends in an ellipsis.
            lines << fontMetrics().elidedText(full.mid(start).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << full.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize ElidedTextLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The text's single-line advance plus one pixel, capped at maxTextWidth: a 900 px title with a
    // cap of 640 is laid out at 640, and its height is that many lines times the line spacing, at
    // least one.
    const int natural = metrics.horizontalAdvance(text()) + 1;
    const int width = qMin(natural, m_maxTextWidth);
    const qsizetype lines = qMax<qsizetype>(1, displayedLines(width).size());
    return {width, int(lines) * metrics.lineSpacing()};
}

void ElidedTextLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const int lineHeight = fontMetrics().lineSpacing();
    const QStringList lines = displayedLines();
    // Lines are centred vertically only when the alignment asks for it, otherwise drawn from the
    // top; each gets a row one line-spacing tall.
    const int top =
        alignment().testFlag(Qt::AlignVCenter) ? (height() - int(lines.size()) * lineHeight) / 2 : 0;
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(0, top + int(i) * lineHeight, width(), lineHeight),
                         int(horizontal | Qt::AlignVCenter), lines[i]);
}

} // namespace Tavlo
