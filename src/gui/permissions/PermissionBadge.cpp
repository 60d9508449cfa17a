/*
 * Shows a SettingsBadge as a 16-pixel tinted symbol beside plain-text words. setBadge stores the
 * badge and calls redraw, which tints both the symbol and the words with the tone's colour and
 * sets the accessible name. changeEvent redraws on a palette change, so the palette-derived
 * Secondary colour follows theme switches.
 */
#include "gui/permissions/PermissionBadge.h"

#include "gui/style/FormStyle.h"
#include "gui/style/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace Tavlo {

PermissionBadge::PermissionBadge(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_mark = new QLabel(this);
    m_mark->setFixedSize(16, 16);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_mark);
    layout->addWidget(m_text);
    // Starts from the camera's undecided badge, so m_mark and m_text hold a badge before the first
    // setBadge.
    setBadge(Permissions::settingsBadge(PermissionKind::Camera, false, AuthorizationStatus::NotDetermined));
}

QString PermissionBadge::text() const
{
    return m_text->text();
}

void PermissionBadge::setBadge(const SettingsBadge &badge)
{
    m_badge = badge;
    redraw();
}

QColor PermissionBadge::color(SettingsBadge::Tone tone, const QPalette &palette)
{
    switch (tone) {
    case SettingsBadge::Tone::Green:
        return QColor(0x2a, 0x9d, 0x4b);
    case SettingsBadge::Tone::Orange:
        return QColor(0xe0, 0x7b, 0x0c);
    case SettingsBadge::Tone::Secondary:
        // Secondary falls through to the palette's secondary text colour, as does any tone value
        // outside the enum.
        break;
    }
    return FormStyle::secondaryTextColor(palette);
}

void PermissionBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        redraw();
}

void PermissionBadge::redraw()
{
    const QColor tone = color(m_badge.tone, palette());
    m_mark->setPixmap(SymbolIcon::tinted(m_badge.symbol, tone).pixmap(QSize(16, 16), devicePixelRatioF()));
    m_text->setText(m_badge.text);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, tone);
    m_text->setPalette(textPalette);
    setAccessibleName(m_badge.text);
}

} // namespace Tavlo
