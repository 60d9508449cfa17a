/*
 * Helpers that restyle a label or widget in place by editing a copy of its font or palette and
 * setting it back. Each call applies again, so calling caption twice scales by 0.9 twice.
 */
#include "gui/ui/TextStyles.h"

#include <QLabel>

namespace Tavlo::TextStyles {

namespace {
void scaleFont(QWidget *widget, double factor)
{
    QFont font = widget->font();
    // For example, 10 pt times 0.9 gives 9 pt.
    font.setPointSizeF(font.pointSizeF() * factor);
    widget->setFont(font);
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}
} // namespace

void caption(QLabel *label)
{
    scaleFont(label, 0.9);
}

void secondary(QLabel *label)
{
    // Half-way between the text and the background reads as secondary in
    // light and dark palettes alike.
    const QColor text = label->palette().color(QPalette::WindowText);
    const QColor window = label->palette().color(QPalette::Window);
    // Three fifths text and two fifths background: black (0) on white (255) gives (0*3+255*2)/5 =
    // 102 per channel.
    setTextColor(label,
                 QColor((text.red() * 3 + window.red() * 2) / 5, (text.green() * 3 + window.green() * 2) / 5,
                        (text.blue() * 3 + window.blue() * 2) / 5));
}

void error(QLabel *label)
{
    caption(label);
    // A fixed red that does not follow the palette.
    setTextColor(label, QColor(0xc0, 0x1c, 0x28));
}

void headline(QLabel *label)
{
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    label->setFont(font);
}

void semibold(QWidget *widget)
{
    QFont font = widget->font();
    font.setWeight(QFont::DemiBold);
    widget->setFont(font);
}

} // namespace Tavlo::TextStyles
