/*
 * Sets up each settings tab as a frameless area that scrolls only vertically. Its content widget
 * holds one vertical column, which subclasses fill through column() and close with finishColumn().
 */
#include "gui/settings/SettingsPage.h"

#include <QVBoxLayout>

namespace Tavlo {

SettingsPage::SettingsPage(QWidget *parent) : QScrollArea(parent)
{
    // A resizable widget takes the viewport's width; with the horizontal bar off, content only
    // ever scrolls vertically.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(12, 10, 12, 12);
    m_column->setSpacing(12);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

void SettingsPage::finishColumn()
{
    m_column->addStretch(1);
}

} // namespace Tavlo
