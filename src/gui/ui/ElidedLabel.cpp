/*
 * Paints the label's text itself, cut to the contents width with a trailing ellipsis, and lets
 * layouts shrink it to zero width.
 */
#include "gui/ui/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace Tavlo {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets the column shrink below the text; the height stays the label's own.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

} // namespace Tavlo
