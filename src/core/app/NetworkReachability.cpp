/*
 * Watches reachability through QNetworkInformation and emits cameBack when the network returns
 * after being unusable. start creates a helper thread and a loader object that lives on it. The
 * loader loads a backend, records the first reachability and subscribes to changes. Each value is
 * posted back to this object's thread and checked through a QPointer, so a deleted router is never
 * touched. onReachability keeps m_wasOnline current and emits only when the state moves from
 * offline to online.
 */
#include "core/app/NetworkReachability.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QPointer>
#include <QThread>

Q_LOGGING_CATEGORY(lcReachability, "tavlo.network")

namespace Tavlo {

NetworkReachability::NetworkReachability(QObject *parent) : QObject(parent) {}

NetworkReachability::~NetworkReachability()
{
    // Not waited for: the helper may be inside a call to the system bus.
    // It ends on its own and is deleted when it has.
    if (m_thread) {
        // finished is connected to deleteLater before quit, so the thread object is freed only
        // after its event loop has stopped.
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        m_thread->quit();
    }
}

NetworkReachability *NetworkReachability::shared()
{
    static QPointer<NetworkReachability> instance;
    // Guarded by a QPointer, so a new instance is created if the previous one has been deleted.
    if (!instance) {
        instance = new NetworkReachability(QCoreApplication::instance());
        instance->start();
    }
    return instance;
}

void NetworkReachability::start()
{
    // A second call does nothing once the thread exists. Without any backend, no thread is started
    // at all.
    if (m_thread)
        return;
    if (QNetworkInformation::availableBackends().isEmpty()) {
        qCInfo(lcReachability, "no network information backend: the network's return is not noticed");
        return;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("tavlo-network-information"));
    m_thread->start();
    QPointer<NetworkReachability> self(this);
    auto *loader = new QObject;
    // The loader is moved to the helper thread, so the lambda below runs there. When the thread
    // finishes, the loader is deleted, which also drops the reachabilityChanged connection that
    // uses it as context.
    loader->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, loader, &QObject::deleteLater);
    QMetaObject::invokeMethod(loader, [self, loader] {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            qCInfo(lcReachability, "no network information backend could be loaded");
            return;
        }
        QNetworkInformation *information = QNetworkInformation::instance();
        qCInfo(lcReachability, "network information from %s", qPrintable(information->backendName()));
        const int now = int(information->reachability());
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, loader,
                         [self](QNetworkInformation::Reachability reachability) {
                             if (self)
                                 QMetaObject::invokeMethod(self.data(), [self, reachability] {
                                     if (self)
                                         self->onReachability(int(reachability));
                                 });
                         });
        // The first value is recorded without emitting. Unknown counts as online here, so a later
        // Online is not taken for a return.
        if (self)
            QMetaObject::invokeMethod(self.data(), [self, now] {
                if (self)
                    self->m_wasOnline = now == int(QNetworkInformation::Reachability::Online) ||
                                        now == int(QNetworkInformation::Reachability::Unknown);
            });
    });
}

void NetworkReachability::onReachability(int reachability)
{
    const bool online = reachability == int(QNetworkInformation::Reachability::Online);
    const bool cameBackNow = online && !m_wasOnline;
    // Disconnected clears m_wasOnline, the next Online emits once, and a repeated Online does not.
    // Unknown sets the flag, so Disconnected, then Unknown, then Online emits nothing.
    m_wasOnline = online || reachability == int(QNetworkInformation::Reachability::Unknown);
    if (cameBackNow) {
        qCInfo(lcReachability, "the network is back");
        Q_EMIT cameBack();
    }
}

} // namespace Tavlo
