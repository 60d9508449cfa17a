/*
 * Builds the section's layout once (intro caption, a row layout, empty caption), and from then on
 * swaps only the rows. refresh() is the one path that updates m_browsers: it asks
 * BrowserInstall::detected, rebuilds the rows and emits browsersChanged. It runs on every show,
 * and when the application becomes active while the section is visible.
 */
#include "gui/companion/BrowserInstallSection.h"

#include "gui/companion/BrowserInstall.h"
#include "gui/companion/BrowserRow.h"
#include "gui/style/FormStyle.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace Tavlo {

BrowserInstallSection::BrowserInstallSection(QList<Browser> catalogue, DesktopApps &apps, QWidget *parent)
    : QWidget(parent), m_catalogue(std::move(catalogue)), m_apps(apps)
{
    setAccessibleName(QStringLiteral("Browser companion"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(FormStyle::caption(BrowserInstall::settingsIntroText(), this));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    stack->addLayout(m_rows);
    m_empty = FormStyle::caption(BrowserInstall::settingsEmptyText(), this);
    stack->addWidget(m_empty);

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A closed window looks again when it is shown.
        if (state == Qt::ApplicationActive && isVisible())
            refresh();
    });
    // m_browsers is still empty here, so the first build shows only the empty caption until the
    // first show calls refresh().
    rebuildRows();
}

QList<BrowserRow *> BrowserInstallSection::rows() const
{
    return findChildren<BrowserRow *>();
}

void BrowserInstallSection::refresh()
{
    m_browsers = BrowserInstall::detected(m_catalogue, m_apps);
    rebuildRows();
    Q_EMIT browsersChanged();
}

void BrowserInstallSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void BrowserInstallSection::rebuildRows()
{
    // Rows go later: this may run while one of them is handling a click.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            row->hide();
            // Clearing the parent at once takes the old row out of findChildren(), so rows()
            // returns only the new set before the deferred delete runs.
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    for (const Browser &browser : std::as_const(m_browsers)) {
        auto *row = new BrowserRow(browser, BrowserRow::Variant::Settings, this);
        // A click in a row installs that row's browser through the section's DesktopApps.
        connect(row, &BrowserRow::installRequested, this,
                [this](const Browser &chosen) { BrowserInstall::install(chosen, m_apps); });
        m_rows->addWidget(row);
    }
    m_empty->setVisible(m_browsers.isEmpty());
}

} // namespace Tavlo
