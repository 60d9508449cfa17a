#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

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

    // A slow desktop: while set, the portal's properties (set before the
    // portal starts) and the store's Lookup are answered only when the test
    // lets them go (letGo), each on the connection that was asked.
    bool holdPortal = false;
    bool holdStore = false;
    QList<std::pair<QDBusConnection, QDBusMessage>> held;
    // Answers the slow fakes have sent: those let go, and the portal's after.
    int slowAnswers = 0;

    qsizetype heldCount() const
    {
        QMutexLocker locker(&lock);
        return held.size();
    }
    int slowAnswersSent() const
    {
        QMutexLocker locker(&lock);
        return slowAnswers;
    }
};

// Sends the answers held so far; later ones are held as before.
inline void answerHeld(PortalState &state)
{
    QList<std::pair<QDBusConnection, QDBusMessage>> answers;
    {
        QMutexLocker locker(&state.lock);
        answers = std::exchange(state.held, {});
        state.slowAnswers += int(answers.size());
    }
    for (auto &[bus, reply] : answers)
        bus.send(reply);
}

// Sends the answers held so far, and every later one at once.
inline void letGo(PortalState &state)
{
    {
        QMutexLocker locker(&state.lock);
        state.holdPortal = false;
        state.holdStore = false;
    }
    answerHeld(state);
}

// Keeps reply while holding is on for it; the caller holds state.lock.
inline bool holdLocked(PortalState &state, bool holding, const QDBusConnection &bus,
                       const QDBusMessage &reply)
{
    if (!holding)
        return false;
    state.held.append({bus, reply});
    return true;
}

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

// The portal's properties from a portal that takes its time: QtDBus answers
// an adaptor's properties itself, so this object takes every message to the
// portal's path and keeps the answers to Get until the test lets them go.
class SlowPortalProperties final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    SlowPortalProperties(PortalState &state, bool screenCast) : m_state(state), m_screenCast(screenCast) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") ||
            message.member() != QLatin1String("Get") || message.arguments().size() != 2)
            return false;
        const QString interface = message.arguments().at(0).toString();
        const QString name = message.arguments().at(1).toString();
        QMutexLocker locker(&m_state.lock);
        QVariant value;
        if (interface == QLatin1String("org.freedesktop.portal.Camera") &&
            name == QLatin1String("IsCameraPresent"))
            value = m_state.cameraPresent;
        else if (m_screenCast && interface == QLatin1String("org.freedesktop.portal.ScreenCast") &&
                 name == QLatin1String("version"))
            value = uint(4);
        const QDBusMessage reply =
            value.isValid()
                ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                : message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property"));
        if (!holdLocked(m_state, m_state.holdPortal, connection, reply)) {
            ++m_state.slowAnswers;
            connection.send(reply);
        }
        return true;
    }

private:
    PortalState &m_state;
    bool m_screenCast = false;
};

// The permission store of xdg-desktop-portal; Lookup answers NotFound for
// an ID nobody decided about, as the real one does. It takes its messages
// itself: through QtDBus's exported slots, the first Lookup now and then
// came back as an unknown method (Qt 6.4) while the main thread was busy
// with QtDBus at the same time.
class FakePermissionStore final : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit FakePermissionStore(PortalState &state) : m_state(state) {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.impl.portal.PermissionStore") ||
            message.member() != QLatin1String("Lookup") || message.signature() != QLatin1String("ss"))
            return false;
        const QString table = message.arguments().at(0).toString();
        const QString id = message.arguments().at(1).toString();
        QMutexLocker locker(&m_state.lock);
        const bool found = table == QLatin1String("devices") && m_state.devices.contains(id);
        const QDBusMessage reply =
            found
                ? message.createReply(QVariantList{QVariant::fromValue(m_state.devices.value(id)),
                                                   QVariant::fromValue(QDBusVariant(QVariant(QByteArray())))})
                : message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                           QStringLiteral("No entry"));
        if (!holdLocked(m_state, m_state.holdStore, connection, reply))
            connection.send(reply);
        return true;
    }

private:
    PortalState &m_state;
};

// Owns one well-known name on a connection and a thread of its own, so that
// the code under test can make blocking calls to it from the main thread.
class FakeService final
{
public:
    // busAddress: a bus of the test's own (PrivateBus); empty for the
    // session bus.
    FakeService(const QString &serviceName, const QString &path,
                const std::function<QObject *(QDBusConnection)> &make, const QString &busAddress = {})
        : m_connectionName(serviceName + QStringLiteral("-") + QString::number(++counter())),
          m_serviceName(serviceName),
          m_bus(busAddress.isEmpty()
                    ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                    : QDBusConnection::connectToBus(busAddress, m_connectionName))
    {
        m_thread.start();
        // Made and registered on its own thread, so that QtDBus's own parts
        // of the object (its signal relay, its cache of slots) are made
        // there too, before any call can come in.
        auto *anchor = new QObject;
        anchor->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            anchor,
            [this, &path, &make] {
                m_object = make(m_bus);
                if (auto *everything = qobject_cast<QDBusVirtualObject *>(m_object))
                    m_bus.registerVirtualObject(path, everything);
                else
                    m_bus.registerObject(path, m_object,
                                         QDBusConnection::ExportAdaptors | QDBusConnection::ExportAllSlots);
            },
            Qt::BlockingQueuedConnection);
        anchor->deleteLater();
        m_registered = m_bus.registerService(serviceName);
    }
    ~FakeService()
    {
        m_bus.unregisterService(m_serviceName);
        QDBusConnection::disconnectFromBus(m_connectionName);
        // Deleted on its own thread, which deletes it as it ends.
        m_object->deleteLater();
        m_thread.quit();
        m_thread.wait();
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

// The portal's object with the interfaces asked for; with state.holdPortal
// set, a slow one that answers only its properties.
inline std::unique_ptr<FakeService> startPortal(FakePortal kind, PortalState &state, const QString &appId,
                                                const QString &busAddress = {})
{
    if (kind == FakePortal::None)
        return nullptr;
    return std::make_unique<FakeService>(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        [kind, &state, appId](QDBusConnection bus) -> QObject * {
            if (state.holdPortal)
                return new SlowPortalProperties(state, kind == FakePortal::CameraAndScreenCast);
            auto *object = new FakePortalObject;
            new FakeCameraPortal(object, state, appId, bus);
            if (kind == FakePortal::CameraAndScreenCast)
                new FakeScreenCastPortal(object);
            return object;
        },
        busAddress);
}

inline std::unique_ptr<FakeService> startPermissionStore(PortalState &state, const QString &busAddress = {})
{
    return std::make_unique<FakeService>(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        [&state](QDBusConnection) -> QObject * { return new FakePermissionStore(state); }, busAddress);
}

} // namespace Tavlo::Test
