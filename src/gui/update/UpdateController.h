#pragma once

#include "core/update/UpdateConfiguration.h"
#include "core/update/UpdateFeed.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QMessageBox;

namespace Tavlo {

class UpdateChecker;

// Starts the updater when, and only when, this build is configured for one
// and Tavlo does not run inside a sandbox. Linux systems update Tavlo
// through their package manager, so the updater here only tells the user
// about a newer, correctly signed release and offers its download page.
class UpdateController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateController)

public:
    // Reads the build's configuration and the process environment. Returns
    // whether an updater runs. Called once at start-up.
    static bool startIfConfigured();
    static bool startIfConfigured(const UpdateConfiguration &configuration,
                                  const QProcessEnvironment &environment);

    // The running updater, if one was started.
    static UpdateController *shared();

    UpdateChecker &checker() const { return *m_checker; }

    // Opens a download page; QDesktopServices::openUrl unless replaced.
    void setUrlOpener(std::function<bool(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    // The offer shown for the latest release found, while it is open.
    QMessageBox *offer() const;

private:
    explicit UpdateController(const UpdateConfiguration &configuration, QObject *parent = nullptr);

    void offerUpdate(const UpdateItem &item);

    UpdateChecker *m_checker = nullptr;
    std::function<bool(const QUrl &)> m_openUrl;
    QPointer<QMessageBox> m_offer;
};

} // namespace Tavlo
