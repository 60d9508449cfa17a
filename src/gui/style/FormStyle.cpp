/*
 * Gives Tavlo's forms a shared look. section creates a group box with an inner vertical layout and
 * adds it to a layout. caption and makeCaption turn a label into smaller, wrapped, plain-text
 * secondary text. literal escapes ampersands in titles.
 */
#include "gui/style/FormStyle.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>

namespace Tavlo::FormStyle {

QString literal(const QString &text)
{
    QString shown = text;
    // Each "&" is doubled, so "Q&A" shows as written instead of marking A as a shortcut.
    return shown.replace(u'&', QStringLiteral("&&"));
}

QColor secondaryTextColor(const QPalette &palette)
{
    // Half way between the text and the window, which reads as secondary on
    // light and dark palettes alike.
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // The weights are 3:2 toward the text colour; black text on a white window gives 0.4 in each
    // channel.
    return QColor::fromRgbF((text.redF() * 3 + window.redF() * 2) / 5,
                            (text.greenF() * 3 + window.greenF() * 2) / 5,
                            (text.blueF() * 3 + window.blueF() * 2) / 5);
}

void makeCaption(QLabel *label)
{
    QFont font = label->font();
    // A point-size font scales by 0.88. A pixel font goes from 13 px to round(11.44) = 11 px, and
    // never below 9 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.88);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(9, qRound(font.pixelSize() * 0.88)));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    label->setPalette(palette);
    label->setWordWrap(true);
    // With plain text, markup in the caption is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(label->text());
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    makeCaption(label);
    return label;
}

QGroupBox *section(const QString &title, QBoxLayout *into, QVBoxLayout **content)
{
    auto *box = new QGroupBox(literal(title));
    // The accessible name keeps the unescaped title.
    box->setAccessibleName(title);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(6);
    into->addWidget(box);
    if (content)
        *content = layout;
    return box;
}

} // namespace Tavlo::FormStyle
