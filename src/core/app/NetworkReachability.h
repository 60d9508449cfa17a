#pragma once

#include <QObject>

class QThread;

namespace Tavlo {

// Tells when the network comes back, through Qt's network information
// backends (NetworkManager, GLib's network monitor). Loading a backend may
// ask the system bus and wait for the answer, so it is loaded and kept on a
// thread of its own; its news reach this object's thread queued. Without a
// backend nothing is reported, and nothing else changes.
class NetworkReachability final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkReachability)

public:
    explicit NetworkReachability(QObject *parent = nullptr);
    ~NetworkReachability() override;

    // The one the whole program listens to, started and owned by the
    // application object. Qt keeps one backend per process, so every part
    // that wants to hear of the network's return shares this one.
    static NetworkReachability *shared();

    // Loads a backend on the helper thread; returns at once.
    void start();

Q_SIGNALS:
    // The network went from unusable (disconnected, local only) to online.
    void cameBack();

private:
    void onReachability(int reachability);

    QThread *m_thread = nullptr;
    bool m_wasOnline = true;
};

} // namespace Tavlo
