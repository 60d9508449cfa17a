#pragma once

#include "core/companion/BrowserCatalogue.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Tavlo {

class BrowserRow;
class DesktopApps;

// The settings window's "Browser companion" section: a line about the
// companion, then a row for each installed browser of the catalogue, or a
// line saying none was found. It looks again when it comes on screen and
// whenever Tavlo becomes active, so a browser installed or removed
// meanwhile shows up when the user comes back.
class BrowserInstallSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserInstallSection)
    Q_PROPERTY(QList<Tavlo::Browser> browsers READ browsers NOTIFY browsersChanged)

public:
    BrowserInstallSection(QList<Browser> catalogue, DesktopApps &apps, QWidget *parent = nullptr);

    const QList<Browser> &browsers() const { return m_browsers; }
    QList<BrowserRow *> rows() const;

    // Asks the desktop which browsers are installed.
    void refresh();

Q_SIGNALS:
    void browsersChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildRows();

    QList<Browser> m_catalogue;
    DesktopApps &m_apps;
    QList<Browser> m_browsers;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace Tavlo
