/*
 * Lays out one browser from left to right: a fixed-width globe, a column that stretches, and an
 * Install button. The column holds the name, the guidance and the no-install reason, the last two
 * only when present. The button appears only when BrowserInstall::installTarget gives a target.
 * The button only emits installRequested with the stored browser, and the owner decides what
 * follows.
 */
#include "gui/companion/BrowserRow.h"

#include "gui/style/FormStyle.h"
#include "gui/style/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavlo {

BrowserRow::BrowserRow(Browser browser, Variant variant, QWidget *parent)
    : QWidget(parent), m_browser(std::move(browser))
{
    const bool walkthrough = variant == Variant::Walkthrough;
    setAccessibleName(m_browser.name);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(walkthrough ? 12 : 10);

    auto *globe = new QLabel(this);
    globe->setFixedWidth(walkthrough ? 24 : 20);
    globe->setAlignment(Qt::AlignCenter);
    // Drawn at the widget's device pixel ratio so the 16x16 icon stays sharp on high-density
    // screens.
    globe->setPixmap(SymbolIcon::icon(QStringLiteral("globe")).pixmap(QSize(16, 16), devicePixelRatioF()));
    globe->setAccessibleName(QStringLiteral("Browser"));
    row->addWidget(globe, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new QLabel(m_browser.name, this);
    name->setTextFormat(Qt::PlainText);
    name->setAccessibleName(m_browser.name);
    if (walkthrough) {
        QFont callout = name->font();
        // A font set in pixels reports a point size of -1 and keeps its size; otherwise 10 pt
        // becomes 9.4 pt.
        if (callout.pointSizeF() > 0)
            callout.setPointSizeF(callout.pointSizeF() * 0.94);
        name->setFont(callout);
    }
    texts->addWidget(name);
    if (m_browser.guidance) {
        QLabel *guidance = FormStyle::caption(*m_browser.guidance, this);
        guidance->setAccessibleName(*m_browser.guidance);
        texts->addWidget(guidance);
    }
    if (const std::optional<QString> why = BrowserInstall::noInstallText(m_browser)) {
        m_noInstall = FormStyle::caption(*why, this);
        m_noInstall->setObjectName(QStringLiteral("noInstallText"));
        m_noInstall->setAccessibleName(*why);
        texts->addWidget(m_noInstall);
    }
    // Stretch factor 1 gives the text column the spare width, which pushes the button to the right
    // edge.
    row->addLayout(texts, 1);

    if (BrowserInstall::installTarget(m_browser)) {
        const QString text = BrowserInstall::installButtonText(m_browser);
        m_install = new QPushButton(text, this);
        m_install->setToolTip(BrowserInstall::installToolTip(m_browser));
        m_install->setAccessibleName(
            text + (m_browser.storeURL ? QStringLiteral(" ") : QStringLiteral(" in ")) + m_browser.name);
        m_install->setAccessibleDescription(BrowserInstall::installToolTip(m_browser));
        connect(m_install, &QPushButton::clicked, this, [this] { Q_EMIT installRequested(m_browser); });
        row->addWidget(m_install, 0, Qt::AlignVCenter);
    }
}

} // namespace Tavlo
