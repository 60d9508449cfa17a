#include "gui/platform/linux/MediaPermissionServiceLinux.h"
#include "gui/platform/ScreenCastService.h"

#include "gui/platform/DesktopApps.h"
#include "gui/platform/SessionBus.h"

#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QSettings>

#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPermissions, "tavlo.permissions")

namespace Tavlo {
namespace {

using DesktopPermissions::DeviceAccess;
using StoreEntries = QMap<QString, QStringList>;

// One xdg-desktop-portal request; the portal answers on it with Response.
class PortalRequest final : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    PortalRequest(const QString &path, const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(QLatin1String(MediaPermissionServiceLinux::PortalService), path,
                                 "org.freedesktop.portal.Request", bus, parent)
    {}

Q_SIGNALS:
    void Response(uint response, const QVariantMap &results);
};

DeviceAccess accessOf(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), R_OK | W_OK) == 0)
        return DeviceAccess::Openable;
    return (errno == EACCES || errno == EPERM) ? DeviceAccess::NoRights : DeviceAccess::Unusable;
}

// The portal names a request's object after the caller's unique bus name
// and the token the caller chose, so the caller can listen before it asks.
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
}

// The application's entry under the ID ("camera", "microphone") in the
// store's answer to Lookup; nothing when the store has none or did not
// answer.
std::optional<QStringList> storeEntry(const QString &appId, const QString &deviceId,
                                      const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // The store answers NotFound for a table or ID nobody decided yet.
        qCDebug(lcPermissions, "permission store has no %s entry: %s", qUtf8Printable(deviceId),
                qUtf8Printable(reply.errorMessage()));
        return std::nullopt;
    }
    const StoreEntries entries = qdbus_cast<StoreEntries>(reply.arguments().constFirst());
    const auto found = entries.constFind(appId);
    if (found == entries.constEnd())
        return std::nullopt;
    return found.value();
}

QString flatpakAppId()
{
    const QString fromEnvironment = qEnvironmentVariable("FLATPAK_ID");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString info = QStringLiteral("/.flatpak-info");
    if (!QFile::exists(info))
        return {};
    const QSettings keys(info, QSettings::IniFormat);
    return keys.value(QStringLiteral("Application/name")).toString();
}

} // namespace

MediaPermissionServiceLinux::Environment MediaPermissionServiceLinux::Environment::detect()
{
    Environment env;
    env.sandboxAppId = flatpakAppId();
    env.session = DesktopPermissions::sessionFromEnvironment(qEnvironmentVariable("XDG_SESSION_TYPE"),
                                                             qEnvironmentVariable("WAYLAND_DISPLAY"));
    // Where the engine cannot reach the ScreenCast portal, Tavlo shares
    // through it itself.
    env.engineUsesScreenCastPortal =
        engineHasPipeWireCapturer() || ScreenCastService::shared().sharesScreens();
    return env;
}

MediaPermissionServiceLinux::MediaPermissionServiceLinux(Environment environment, KeyValueStore &defaults,
                                                         DesktopApps &apps)
    : MediaPermissionService(defaults), m_env(std::move(environment)), m_apps(apps)
{
    qDBusRegisterMetaType<StoreEntries>();
    if (m_env.bus) {
        startReading();
        return;
    }
    // Waiting for the bus counts as a reading under way: refresh() and
    // requests wait for the first reading made on it.
    ++m_outstanding;
    SessionBus::whenSettled(this, [this] {
        m_env.bus = QDBusConnection::sessionBus();
        --m_outstanding;
        startReading();
    });
}

QList<DeviceAccess> MediaPermissionServiceLinux::deviceAccess(PermissionKind kind) const
{
    const bool camera = kind == PermissionKind::Camera;
    if (!camera && kind != PermissionKind::Microphone)
        return {};
    const QDir folder(camera ? m_env.deviceFolder : m_env.deviceFolder + QStringLiteral("/snd"));
    QList<DeviceAccess> nodes;
    const QStringList names = folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (camera ? DesktopPermissions::isCameraNode(name) : DesktopPermissions::isMicrophoneNode(name))
            nodes.append(accessOf(folder.filePath(name)));
    }
    return nodes;
}

bool MediaPermissionServiceLinux::asksForScreenCast() const
{
    // Without the capturer nothing the portal says makes sharing possible.
    return m_env.session == DesktopPermissions::DisplaySession::Wayland && m_env.engineUsesScreenCastPortal;
}

void MediaPermissionServiceLinux::refresh()
{
    if (isReading()) {
        m_readAgain = true;
        return;
    }
    startReading();
}

void MediaPermissionServiceLinux::refresh(QObject *context, std::function<void()> done)
{
    afterNextReading(context, std::move(done));
}

void MediaPermissionServiceLinux::afterNextReading(QObject *context, std::function<void()> done)
{
    if (!context || !done) {
        refresh();
        return;
    }
    if (isReading()) {
        m_readAgain = true;
        m_afterNextReading.append({context, std::move(done)});
        return;
    }
    m_afterReading.append({context, std::move(done)});
    startReading();
}

void MediaPermissionServiceLinux::onceRead(QObject *context, std::function<void()> done)
{
    if (m_facts) {
        done();
        return;
    }
    // The first reading started with the service and is still under way.
    m_afterReading.append({context, std::move(done)});
    if (!isReading())
        startReading();
}

void MediaPermissionServiceLinux::startReading()
{
    m_reading = DesktopFacts{};
    const auto property = [](const char *interface, const QString &name) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(PortalService), QLatin1String(PortalPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QLatin1String(interface) << name;
        return call;
    };
    const auto lookup = [](const QString &deviceId) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(QLatin1String(StoreService), QLatin1String(StorePath),
                                           QLatin1String(StoreInterface), QStringLiteral("Lookup"));
        call << QLatin1String(StoreTable) << deviceId;
        return call;
    };
    if (isSandboxed()) {
        ask(property(CameraInterface, QStringLiteral("IsCameraPresent")), [this](const QDBusMessage &reply) {
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                qCDebug(lcPermissions, "no camera portal: %s", qUtf8Printable(reply.errorMessage()));
                return;
            }
            m_reading.cameraPresent = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
        });
        ask(lookup(QStringLiteral("camera")), [this](const QDBusMessage &reply) {
            m_reading.cameraEntry = storeEntry(m_env.sandboxAppId, QStringLiteral("camera"), reply);
        });
        ask(lookup(QStringLiteral("microphone")), [this](const QDBusMessage &reply) {
            m_reading.microphoneEntry = storeEntry(m_env.sandboxAppId, QStringLiteral("microphone"), reply);
        });
    }
    if (asksForScreenCast()) {
        ask(property(ScreenCastInterface, QStringLiteral("version")), [this](const QDBusMessage &reply) {
            m_reading.screenCastPortal = reply.type() == QDBusMessage::ReplyMessage;
        });
    }
    // Nothing here needs another process: the reading is complete as it is.
    if (!isReading())
        readingDone();
}

void MediaPermissionServiceLinux::ask(const QDBusMessage &call,
                                      std::function<void(const QDBusMessage &reply)> fill)
{
    ++m_outstanding;
    // The watcher reports even a call that failed at once, from the event
    // loop, so every call of a reading is counted before any is answered.
    auto *watcher = new QDBusPendingCallWatcher(m_env.bus->asyncCall(call, m_env.callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, fill = std::move(fill)](QDBusPendingCallWatcher *pending) {
                pending->deleteLater();
                fill(pending->reply());
                if (--m_outstanding == 0)
                    readingDone();
            });
}

void MediaPermissionServiceLinux::readingDone()
{
    const bool changes = m_facts != m_reading;
    m_facts = m_reading;
    const QList<Waiter> finished = std::exchange(m_afterReading, {});
    if (m_readAgain) {
        m_readAgain = false;
        m_afterReading = std::exchange(m_afterNextReading, {});
        startReading();
    }
    for (const auto &[context, done] : finished) {
        if (context)
            QMetaObject::invokeMethod(context, done, Qt::QueuedConnection);
    }
    if (changes)
        Q_EMIT changed();
}

AuthorizationStatus MediaPermissionServiceLinux::status(PermissionKind kind)
{
    using DesktopPermissions::statusFromDevices;
    using DesktopPermissions::statusFromPermissionStore;
    switch (kind) {
    case PermissionKind::Camera:
        if (isSandboxed()) {
            if (!m_facts)
                return AuthorizationStatus::NotDetermined;
            if (const std::optional<bool> present = m_facts->cameraPresent) {
                if (!*present)
                    return AuthorizationStatus::Unavailable;
                return statusFromPermissionStore(m_facts->cameraEntry);
            }
        }
        return statusFromDevices(deviceAccess(kind));
    case PermissionKind::Microphone:
        // No portal stands between a sandbox and the sound server; a
        // decision is known only where the store keeps one.
        if (isSandboxed()) {
            if (!m_facts)
                return AuthorizationStatus::NotDetermined;
            if (m_facts->microphoneEntry)
                return statusFromPermissionStore(m_facts->microphoneEntry);
        }
        return statusFromDevices(deviceAccess(kind));
    case PermissionKind::ScreenRecording:
        break;
    }
    return AuthorizationStatus::NotDetermined;
}

void MediaPermissionServiceLinux::requestAccess(PermissionKind kind, QObject *context, Completion done)
{
    if (!context)
        return;
    // Whether the portal can prompt is known only from a reading.
    onceRead(context, [this, kind, asker = QPointer<QObject>(context), done = std::move(done)] {
        if (!asker)
            return;
        if (kind == PermissionKind::Camera && isSandboxed() && m_facts->cameraPresent.value_or(false)) {
            // The answer is handed on once the store's new entry is read.
            accessCameraThroughPortal(asker, [this, asker, done](bool granted) {
                afterNextReading(asker, [done, granted] { done(granted); });
            });
            return;
        }
        // Nothing on this desktop can prompt: the answer is what holds now.
        completeLater(asker, done, isGranted(kind));
    });
}

bool MediaPermissionServiceLinux::canPrompt(PermissionKind kind)
{
    // A sandboxed camera is undecided only when the Camera portal reports a
    // camera (without the portal the device nodes decide, and they never
    // say undecided), and that portal prompts. Nothing prompts for the
    // microphone.
    return kind == PermissionKind::Camera && isSandboxed();
}

void MediaPermissionServiceLinux::accessCameraThroughPortal(QObject *context, Completion done)
{
    if (!context)
        return;
    const QString token = QStringLiteral("tavlo") + QString::number(QRandomGenerator::global()->generate());
    // Listen before asking: the portal may answer before the call returns.
    // Only reached once a reading is in, which was made on the bus.
    const QDBusConnection bus = *m_env.bus;
    auto *request = new PortalRequest(requestPath(bus, token), bus, context);
    auto finish = std::make_shared<Completion>(std::move(done));
    auto answer = [request, finish](uint response, const QVariantMap &) {
        if (*finish)
            std::exchange(*finish, nullptr)(response == 0);
        request->deleteLater();
    };
    QObject::connect(request, &PortalRequest::Response, request, answer);

    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(PortalService), QLatin1String(PortalPath),
                                       QLatin1String(CameraInterface), QStringLiteral("AccessCamera"));
    call << QVariantMap{{QStringLiteral("handle_token"), token}};
    // The user may take as long as they like over the prompt.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, -1), request);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, request,
                     [request, finish, bus](QDBusPendingCallWatcher *pending) {
                         pending->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *pending;
                         if (reply.isError()) {
                             qCWarning(lcPermissions, "camera request failed: %s",
                                       qUtf8Printable(reply.error().message()));
                             if (*finish)
                                 std::exchange(*finish, nullptr)(false);
                             request->deleteLater();
                             return;
                         }
                         // Older portals choose the object themselves.
                         if (reply.value().path() != request->path()) {
                             auto *moved = new PortalRequest(reply.value().path(), bus, request->parent());
                             QObject::connect(moved, &PortalRequest::Response, moved,
                                              [moved, finish](uint response, const QVariantMap &) {
                                                  if (*finish)
                                                      std::exchange(*finish, nullptr)(response == 0);
                                                  moved->deleteLater();
                                              });
                             request->deleteLater();
                         }
                     });
}

bool MediaPermissionServiceLinux::isScreenRecordingGranted()
{
    const bool portal = asksForScreenCast() && m_facts && m_facts->screenCastPortal;
    return DesktopPermissions::screenRecordingGranted(m_env.session, portal,
                                                      m_env.engineUsesScreenCastPortal);
}

bool MediaPermissionServiceLinux::canAskForScreenRecording()
{
    // Until the portal has answered, it may still turn out to be there.
    return asksForScreenCast() && !m_facts;
}

bool MediaPermissionServiceLinux::engineHasPipeWireCapturer()
{
#if defined(TAVLO_ENGINE_PIPEWIRE_CAPTURER) && TAVLO_ENGINE_PIPEWIRE_CAPTURER
    return true;
#else
    return false;
#endif
}

void MediaPermissionServiceLinux::askForScreenRecording()
{
    // Only reached on Wayland where the engine cannot share: nothing here
    // can grant it, and sharing a screen will fail in the meeting page.
    if (m_env.engineUsesScreenCastPortal)
        qCInfo(lcPermissions, "screen sharing needs xdg-desktop-portal with a ScreenCast backend on Wayland");
    else
        qCInfo(lcPermissions,
               "this Qt WebEngine has no PipeWire screen capturer: no screen sharing on Wayland");
}

bool MediaPermissionServiceLinux::canOpenPrivacySettings(const QString &anchor)
{
    return m_apps.firstInstalled(DesktopPermissions::privacySettingsEntries(anchor)).has_value();
}

void MediaPermissionServiceLinux::openPrivacySettings(const QString &anchor)
{
    if (const std::optional<QString> entry =
            m_apps.firstInstalled(DesktopPermissions::privacySettingsEntries(anchor)))
        m_apps.launch(*entry, {});
}

std::unique_ptr<MediaPermissionService> MediaPermissionService::createForPlatform(KeyValueStore &defaults)
{
    return std::make_unique<MediaPermissionServiceLinux>(MediaPermissionServiceLinux::Environment::detect(),
                                                         defaults, DesktopApps::shared());
}

} // namespace Tavlo

#include "MediaPermissionServiceLinux.moc"
