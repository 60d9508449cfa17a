#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QThread>

namespace Tavlo::Test {

// Owns one well-known name on a D-Bus connection and thread of its own, so
// that the code under test can make blocking calls to it from the test's
// main thread. The object's slots and signals are exported, and so are its
// adaptors (an interface with properties is one). Without an
// address it joins the session bus; with one, that bus (see PrivateBus).
class FakeBusService final
{
public:
    FakeBusService(const QString &connectionName, const QString &serviceName, const QString &path,
                   QObject *(*make)(QDBusConnection), const QString &busAddress = {})
        : m_connectionName(connectionName), m_serviceName(serviceName),
          m_bus(busAddress.isEmpty()
                    ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)
                    : QDBusConnection::connectToBus(busAddress, connectionName))
    {
        m_object = make(m_bus);
        // Registered first: exporting signals gives the object a helper
        // child, which must move to the service's thread with it.
        m_bus.registerObject(path, m_object,
                             QDBusConnection::ExportAdaptors | QDBusConnection::ExportAllSlots |
                                 QDBusConnection::ExportAllSignals);
        m_object->moveToThread(&m_thread);
        m_thread.start();
        m_registered = m_bus.registerService(serviceName);
    }
    ~FakeBusService()
    {
        m_bus.unregisterService(m_serviceName);
        QDBusConnection::disconnectFromBus(m_connectionName);
        // Deleted in its own thread, where its exported signals (destroyed()
        // among them) are relayed.
        QMetaObject::invokeMethod(
            m_object, [object = m_object] { delete object; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    FakeBusService(const FakeBusService &) = delete;
    FakeBusService &operator=(const FakeBusService &) = delete;

    bool isRegistered() const { return m_registered; }
    template <typename T> T *object() const { return static_cast<T *>(m_object); }

private:
    QString m_connectionName;
    QString m_serviceName;
    QDBusConnection m_bus;
    QThread m_thread;
    QObject *m_object = nullptr;
    bool m_registered = false;
};

} // namespace Tavlo::Test
