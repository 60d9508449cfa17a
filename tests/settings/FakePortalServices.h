#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Tavlo::Test {

using StoreEntries = QMap<QString, QStringList>;

// What the fake portal and the fake permission store share: the store's
// "devices" table, and what the user answers when the portal prompts.
struct PortalState
{
    mutable QMutex lock;
    QMap<QString, StoreEntries> devices; // device ID -> application ID -> answer
    bool cameraPresent = true;
    bool userAllows = true;
    int prompts = 0;
};

// The portal's object. QtDBus gives the calling message to the object that
// holds the adaptors, not to the adaptor.
class FakePortalObject final : public QObject, public QDBusContext
{
    Q_OBJECT
};

// xdg-desktop-portal's Camera interface. Like the real one, AccessCamera
// prompts only when the store holds no answer for the application, stores
// the answer, and reports it on the request object named after the
// caller and its token.
class FakeCameraPortal final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Camera")
    Q_PROPERTY(bool IsCameraPresent READ isCameraPresent)
    Q_PROPERTY(uint version READ version)

public:
    FakeCameraPortal(FakePortalObject *parent, PortalState &state, QString appId, QDBusConnection bus)
        : QDBusAbstractAdaptor(parent), m_state(state), m_appId(std::move(appId)), m_bus(std::move(bus))
    {}

    bool isCameraPresent() const
    {
        QMutexLocker locker(&m_state.lock);
        return m_state.cameraPresent;
    }
    uint version() const { return 1; }

public Q_SLOTS:
    QDBusObjectPath AccessCamera(const QVariantMap &options)
    {
        const QDBusMessage call = static_cast<FakePortalObject *>(parent())->message();
        QString sender = call.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' +
                             options.value(QStringLiteral("handle_token")).toString();
        bool allowed = false;
        {
            QMutexLocker locker(&m_state.lock);
            const QStringList stored = m_state.devices.value(QStringLiteral("camera")).value(m_appId);
            if (stored.isEmpty() || stored.constFirst() == QLatin1String("ask")) {
                ++m_state.prompts;
                allowed = m_state.userAllows;
                m_state.devices[QStringLiteral("camera")][m_appId] = {allowed ? QStringLiteral("yes")
                                                                              : QStringLiteral("no")};
            } else {
                allowed = stored.constFirst() == QLatin1String("yes");
            }
        }
        // The answer comes after the handle, as from a real dialog.
        const QString caller = call.service();
        QTimer::singleShot(0, this, [this, caller, path, allowed] {
            QDBusMessage response = QDBusMessage::createTargetedSignal(
                caller, path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << uint(allowed ? 0 : 1) << QVariantMap();
            m_bus.send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    PortalState &m_state;
    QString m_appId;
    QDBusConnection m_bus;
};

class FakeScreenCastPortal final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)

public:
    explicit FakeScreenCastPortal(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 4; }
    uint availableSourceTypes() const { return 3; }
};

// The permission store of xdg-desktop-portal; Lookup answers NotFound for
// an ID nobody decided about, as the real one does.
class FakePermissionStore final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.PermissionStore")

public:
    explicit FakePermissionStore(PortalState &state) : m_state(state) {}

public Q_SLOTS:
    StoreEntries Lookup(const QString &table, const QString &id, QDBusVariant &data)
    {
        data = QDBusVariant(QVariant(QByteArray()));
        QMutexLocker locker(&m_state.lock);
        if (table != QLatin1String("devices") || !m_state.devices.contains(id)) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("No entry"));
            return {};
        }
        return m_state.devices.value(id);
    }

private:
    PortalState &m_state;
};

// Owns one well-known name on a connection and a thread of its own, so that
// the code under test can make blocking calls to it from the main thread.
class FakeService final
{
public:
    FakeService(const QString &serviceName, const QString &path,
                const std::function<QObject *(QDBusConnection)> &make)
        : m_connectionName(serviceName + QStringLiteral("-") + QString::number(++counter())),
          m_serviceName(serviceName),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
    {
        m_object = make(m_bus);
        m_object->moveToThread(&m_thread);
        m_thread.start();
        m_bus.registerObject(path, m_object,
                             QDBusConnection::ExportAdaptors | QDBusConnection::ExportAllSlots);
        m_registered = m_bus.registerService(serviceName);
    }
    ~FakeService()
    {
        m_bus.unregisterService(m_serviceName);
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_thread.quit();
        m_thread.wait();
        delete m_object;
    }
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    bool isRegistered() const { return m_registered; }

private:
    static int &counter()
    {
        static int n = 0;
        return n;
    }

    QString m_connectionName;
    QString m_serviceName;
    QDBusConnection m_bus;
    QThread m_thread;
    QObject *m_object = nullptr;
    bool m_registered = false;
};

enum class FakePortal
{
    None,
    CameraOnly,
    CameraAndScreenCast
};

// The portal's object with the interfaces asked for.
inline std::unique_ptr<FakeService> startPortal(FakePortal kind, PortalState &state, const QString &appId)
{
    if (kind == FakePortal::None)
        return nullptr;
    return std::make_unique<FakeService>(QStringLiteral("org.freedesktop.portal.Desktop"),
                                         QStringLiteral("/org/freedesktop/portal/desktop"),
                                         [kind, &state, appId](QDBusConnection bus) -> QObject * {
                                             auto *object = new FakePortalObject;
                                             new FakeCameraPortal(object, state, appId, bus);
                                             if (kind == FakePortal::CameraAndScreenCast)
                                                 new FakeScreenCastPortal(object);
                                             return object;
                                         });
}

inline std::unique_ptr<FakeService> startPermissionStore(PortalState &state)
{
    return std::make_unique<FakeService>(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        [&state](QDBusConnection) -> QObject * { return new FakePermissionStore(state); });
}

} // namespace Tavlo::Test
