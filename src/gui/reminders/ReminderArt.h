#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

class QPushButton;

namespace Tavlo::ReminderArt {

// The green of the camera symbol on both reminder windows.
inline QColor green()
{
    return QColor(52, 199, 89);
}

QColor withAlpha(QColor color, qreal alpha);

// The application font scaled by factor, in the given weight.
QFont font(qreal factor, QFont::Weight weight = QFont::Normal);

// Drawn here rather than taken from the icon theme: themes differ in what
// they offer, and these must be the same green camera and grey close mark
// on every desktop.
// A filled video camera, width wide, followed by trailingSpace transparent
// pixels (the gap to a button's text).
QPixmap videoSymbol(int width, const QColor &color, qreal devicePixelRatio, int trailingSpace = 0);
// A filled circle with an x cut out of it.
QPixmap closeCircleSymbol(int diameter, const QColor &color, qreal devicePixelRatio);

// The filled accent-colour look of a reminder's main button; padding in
// pixels (vertical, horizontal).
void makeProminent(QPushButton *button, const QColor &accent, const QColor &accentText, int radius,
                   int verticalPadding, int horizontalPadding);

} // namespace Tavlo::ReminderArt

namespace Tavlo {

// A rounded card filled with a colour and outlined by an optional border.
// Opaque cards are drawn with hard edges: they sit in windows cut to the
// card's shape on desktops without a compositor, where soft edges would
// show a dark fringe.
class ReminderCard : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderCard)

public:
    ReminderCard(QColor fill, QColor border, int radius, QWidget *parent = nullptr);

    int radius() const { return m_radius; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    int m_radius;
};

// A label that wraps its text onto at most maxLines lines of at most
// maxTextWidth pixels and ends the last one with "…" when the text does not
// fit. Screen readers get the whole text.
class ElidedTextLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedTextLabel)

public:
    ElidedTextLabel(const QString &text, int maxLines, int maxTextWidth, QWidget *parent = nullptr);

    // The lines as drawn at the given width (the label's own when 0).
    QStringList displayedLines(int width = 0) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxLines;
    int m_maxTextWidth;
};

} // namespace Tavlo
