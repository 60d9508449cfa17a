#pragma once

#include "support/FakeBusService.h"

#include <QDBusAbstractAdaptor>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <memory>

namespace Tavlo::Test {

// What a desktop panel that shows StatusNotifierItems (tray icons) offers on
// the bus: with it there, Qt gives an application a tray icon. It records the
// service names the items registered under. An adaptor, so that its
// properties are on the bus too.
class FakeStatusNotifierWatcher final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit FakeStatusNotifierWatcher(QObject *parent) : QDBusAbstractAdaptor(parent) {}

    // The watcher of a service made by startStatusNotifierWatcher().
    static FakeStatusNotifierWatcher *of(const FakeBusService &service)
    {
        return service.object<QObject>()->findChild<FakeStatusNotifierWatcher *>();
    }

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker locker(&m_lock);
        return m_items;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker locker(&m_lock);
        m_items << service;
    }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    mutable QMutex m_lock;
    QStringList m_items;
};

// On the session bus, or on the bus at busAddress; up before anything asks
// whether there is a tray (Qt asks once).
inline std::unique_ptr<FakeBusService> startStatusNotifierWatcher(const QString &busAddress = {})
{
    return std::make_unique<FakeBusService>(
        QStringLiteral("fake-status-notifier-watcher"), QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("/StatusNotifierWatcher"),
        [](QDBusConnection) -> QObject * {
            auto *object = new QObject;
            new FakeStatusNotifierWatcher(object);
            return object;
        },
        busAddress);
}

} // namespace Tavlo::Test
