#pragma once

#include "core/companion/BrowserCatalogue.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace Tavlo {

// One installed browser: a globe, the name, the guidance when there is
// some, and an Install button when the browser has a listing. The
// walkthrough and the settings window draw it with slightly different
// spacing, mark width and name font.
class BrowserRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserRow)

public:
    enum class Variant
    {
        Walkthrough,
        Settings
    };

    BrowserRow(Browser browser, Variant variant, QWidget *parent = nullptr);

    const Browser &browser() const { return m_browser; }
    // Absent when the browser has no listing.
    QPushButton *installButton() const { return m_install; }
    // Says why there is no button; absent when there is one.
    QLabel *noInstallLabel() const { return m_noInstall; }

Q_SIGNALS:
    void installRequested(const Tavlo::Browser &browser);

private:
    Browser m_browser;
    QPushButton *m_install = nullptr;
    QLabel *m_noInstall = nullptr;
};

} // namespace Tavlo
