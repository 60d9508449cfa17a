/*
 * Starts at most one process-wide update checker, when the build's configuration and the
 * environment allow it, and turns each release it reports into a non-modal message box that offers
 * the download page. startIfConfigured asks decideUpdater, then creates the controller under the
 * application object and starts its checker. The checker's updateAvailable signal, connected in
 * the constructor, drives offerUpdate. A file-scope pointer holds the single instance for
 * shared(), and m_offer follows the box currently open.
 */
#include "gui/update/UpdateController.h"

#include "core/app/AppInfo.h"
#include "core/update/UpdateChecker.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcUpdateController, "tavlo.update")

namespace Tavlo {
namespace {
// Set by startIfConfigured and never reset in this file; the object it points to lives under the
// application object.
UpdateController *g_shared = nullptr;
} // namespace

bool UpdateController::startIfConfigured()
{
    return startIfConfigured(UpdateConfiguration::fromBuild(), QProcessEnvironment::systemEnvironment());
}

bool UpdateController::startIfConfigured(const UpdateConfiguration &configuration,
                                         const QProcessEnvironment &environment)
{
    // A second call keeps the first updater, even with a different configuration, and reports it
    // as running.
    if (g_shared)
        return true;
    switch (decideUpdater(configuration, environment)) {
    case UpdaterDecision::Start:
        break;
    // These decisions turn updates off without a warning; only the two unusable-value cases below
    // log one.
    case UpdaterDecision::NoFeed:
    case UpdaterDecision::Sandboxed:
    case UpdaterDecision::NoPublicKey:
        return false;
    case UpdaterDecision::UnusableFeedUrl:
        qCWarning(lcUpdateController, "updates are off: the configured feed URL is not an http(s) URL");
        return false;
    case UpdaterDecision::UnusablePublicKey:
        qCWarning(lcUpdateController,
                  "updates are off: the configured public key is not a base64 Ed25519 key");
        return false;
    }
    // Lives as long as the process.
    g_shared = new UpdateController(configuration, QCoreApplication::instance());
    // Checking starts only after the constructor has connected updateAvailable, so no early report
    // is missed.
    g_shared->m_checker->start();
    return true;
}

UpdateController *UpdateController::shared()
{
    return g_shared;
}

UpdateController::UpdateController(const UpdateConfiguration &configuration, QObject *parent)
    : QObject(parent),
      m_checker(new UpdateChecker(configuration, QVersionNumber::fromString(AppInfo::version()), this)),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    connect(m_checker, &UpdateChecker::updateAvailable, this, &UpdateController::offerUpdate);
}

QMessageBox *UpdateController::offer() const
{
    return m_offer;
}

void UpdateController::offerUpdate(const UpdateItem &item)
{
    // A newer report replaces an open offer. m_offer is a QPointer, so it is already null if the
    // user closed the box, which deletes itself on close.
    if (m_offer)
        m_offer->deleteLater();

    auto *box = new QMessageBox(
        QMessageBox::Information, tr("Tavlo Update"),
        tr("Tavlo %1 is available. You have version %2.").arg(item.version, AppInfo::version()),
        QMessageBox::NoButton, QApplication::activeWindow());
    box->setInformativeText(
        tr("If Tavlo came with your system, your package manager will bring the update."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the accept button is connected; "Later" just closes the box.
    QPushButton *open = box->addButton(tr("Open Download Page"), QMessageBox::AcceptRole);
    box->addButton(tr("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(open);
    // Copied into the lambda because item is a reference that is only valid during this call.
    const QUrl page = item.downloadPage;
    connect(open, &QPushButton::clicked, this, [this, page] {
        // A false result from the opener is only logged; the box closes either way.
        if (!m_openUrl(page))
            qCWarning(lcUpdateController, "the download page could not be opened");
    });
    m_offer = box;
    // An offer, not a question the user must answer before going on.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace Tavlo
