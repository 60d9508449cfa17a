/*
 * Keeps the display from sleeping over D-Bus. inhibit() first asks the org.freedesktop.ScreenSaver
 * service, and if its reply is not a single non-zero cookie it falls back to the desktop portal's
 * Inhibit interface. Each success is kept in m_held under a non-zero number that is given to the
 * caller, and release() later turns that number into UnInhibit for a cookie or Close for a portal
 * request. Every call is asynchronous, and replies arrive through watchers owned by m_replies; an
 * inhibitor from onSessionBus() queues inhibit() until the session bus has settled.
 */
#include "gui/platform/linux/PowerInhibitorDBus.h"

#include "gui/platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPower, "tavlo.power")

namespace Tavlo {
namespace {

constexpr char ScreenSaverService[] = "org.freedesktop.ScreenSaver";
constexpr char ScreenSaverPath[] = "/org/freedesktop/ScreenSaver";
constexpr char ScreenSaverInterface[] = "org.freedesktop.ScreenSaver";

constexpr char PortalService[] = "org.freedesktop.portal.Desktop";
constexpr char PortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char PortalInhibitInterface[] = "org.freedesktop.portal.Inhibit";
constexpr char PortalRequestInterface[] = "org.freedesktop.portal.Request";
// The portal's flag for "the session going idle" (screen blanking, sleep).
constexpr quint32 PortalInhibitIdle = 8;

// Builds the text for a warning: the name and message of an error reply, or a fixed phrase for any
// other kind of reply, such as one with the wrong arguments.
QString errorText(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return QStringLiteral("unexpected reply");
}

// True only for a successful reply with exactly one argument of type T; cookies are checked with
// uint and portal handles with QDBusObjectPath.
template <typename T> bool holdsOne(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
           reply.arguments().constFirst().metaType() == QMetaType::fromType<T>();
}

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(ScreenSaverService),
                                          QString::fromLatin1(ScreenSaverPath),
                                          QString::fromLatin1(ScreenSaverInterface), method);
}

} // namespace

std::unique_ptr<PowerInhibitor> PowerInhibitor::createForPlatform()
{
    return PowerInhibitorDBus::onSessionBus();
}

std::unique_ptr<PowerInhibitorDBus> PowerInhibitorDBus::onSessionBus()
{
    // A connection with an empty name is not connected, so the inhibitor exists at once, and m_bus
    // is replaced when SessionBus reports the bus settled.
    auto inhibitor = std::make_unique<PowerInhibitorDBus>(QDBusConnection(QString()));
    inhibitor->m_waitingForBus = true;
    SessionBus::whenSettled(&inhibitor->m_replies, [self = inhibitor.get()] {
        self->m_bus = QDBusConnection::sessionBus();
        self->m_waitingForBus = false;
    });
    return inhibitor;
}

PowerInhibitorDBus::PowerInhibitorDBus(QDBusConnection bus, QString applicationName, int callTimeoutMs)
    : m_bus(std::move(bus)), m_applicationName(std::move(applicationName)), m_callTimeoutMs(callTimeoutMs)
{
    // Falls back from the given name to the application's name, then to a fixed one, so the screen
    // saver is never sent an empty name.
    if (m_applicationName.isEmpty())
        m_applicationName = QCoreApplication::applicationName();
    if (m_applicationName.isEmpty())
        m_applicationName = QStringLiteral("Tavlo");
}

PowerInhibitorDBus::~PowerInhibitorDBus() = default;

void PowerInhibitorDBus::whenAnswered(const QDBusPendingCall &call,
                                      std::function<void(const QDBusMessage &reply)> then)
{
    // The watcher is parented to m_replies and deletes itself after passing on its reply, so an
    // unanswered call is cleaned up along with the inhibitor.
    auto *watcher = new QDBusPendingCallWatcher(call, &m_replies);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_replies,
                     [watcher, then = std::move(then)] {
                         watcher->deleteLater();
                         then(watcher->reply());
                     });
}

void PowerInhibitorDBus::sendAndLogFailure(const QDBusMessage &call, const char *what)
{
    whenAnswered(m_bus.asyncCall(call, m_callTimeoutMs), [what](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage)
            qCWarning(lcPower, "%s failed: %ls", what, qUtf16Printable(errorText(reply)));
    });
}

void PowerInhibitorDBus::inhibit(const QString &reason, Done done)
{
    if (m_waitingForBus) {
        // Queued behind the bus's own arrival, so it runs once the bus is
        // there.
        SessionBus::whenSettled(&m_replies, [this, reason, done] { inhibit(reason, done); });
        return;
    }
    if (!m_bus.isConnected()) {
        qCWarning(lcPower, "display sleep cannot be prevented: no D-Bus session bus");
        // 0 tells the caller that nothing is held, and release(0) does nothing.
        if (done)
            done(0);
        return;
    }

    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << m_applicationName << reason;
    whenAnswered(m_bus.asyncCall(call, m_callTimeoutMs), [this, reason, done](const QDBusMessage &reply) {
        // An error, a timeout or a reply of the wrong shape all lead to the portal, and the screen
        // saver's error text is carried along for a combined warning.
        if (!holdsOne<uint>(reply)) {
            inhibitPortal(reason, errorText(reply), done);
            return;
        }
        const quint32 cookie = reply.arguments().constFirst().toUInt();
        if (cookie == 0) {
            // 0 means "none held" to our callers, so this inhibition could
            // never be released through them: give it back now and try the
            // portal.
            QDBusMessage undo = screenSaverCall(QStringLiteral("UnInhibit"));
            undo << cookie;
            sendAndLogFailure(undo, "giving back the screen saver's cookie 0");
            inhibitPortal(reason, QStringLiteral("the screen saver answered cookie 0"), done);
            return;
        }
        m_held.insert(cookie, Held{false, cookie, {}});
        if (done)
            done(cookie);
    });
}

void PowerInhibitorDBus::inhibitPortal(const QString &reason, const QString &screenSaverError,
                                       const Done &done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(PortalService), QString::fromLatin1(PortalPath),
        QString::fromLatin1(PortalInhibitInterface), QStringLiteral("Inhibit"));
    const QVariantMap options{{QStringLiteral("reason"), reason}};
    // The empty string leaves the request without a parent window, and the options carry the
    // reason.
    call << QString() << PortalInhibitIdle << options;
    whenAnswered(m_bus.asyncCall(call, m_callTimeoutMs), [this, screenSaverError,
                                                          done](const QDBusMessage &reply) {
        if (!holdsOne<QDBusObjectPath>(reply)) {
            qCWarning(lcPower, "display sleep cannot be prevented: screen saver: %ls; inhibit portal: %ls",
                      qUtf16Printable(screenSaverError), qUtf16Printable(errorText(reply)));
            if (done)
                done(0);
            return;
        }
        // The portal names an inhibition by an object path; hand out a number
        // of our own that no held screen-saver cookie uses.
        quint32 id = m_lastPortalId;
        // Example: with m_lastPortalId at 4 and a screen-saver cookie 5 held, 5 is skipped and 6
        // is used; past the top of quint32 the count wraps to 0, which is also skipped.
        do {
            ++id;
        } while (id == 0 || m_held.contains(id));
        m_lastPortalId = id;
        // A portal entry keeps no cookie, only the request path that release() closes.
        m_held.insert(id, Held{true, 0, reply.arguments().constFirst().value<QDBusObjectPath>()});
        if (done)
            done(id);
    });
}

void PowerInhibitorDBus::release(quint32 id)
{
    const auto it = m_held.constFind(id);
    // Unknown numbers, 0 among them, are ignored, so releasing twice sends only one call.
    if (it == m_held.constEnd())
        return;
    const Held held = *it;
    // The entry is removed before the call is sent, so a failed release is only logged and never
    // retried.
    m_held.erase(it);

    if (held.viaPortal) {
        // The portal ends the inhibition when its request object is closed.
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(PortalService), held.request.path(),
            QString::fromLatin1(PortalRequestInterface), QStringLiteral("Close"));
        sendAndLogFailure(call, "releasing the display sleep inhibition");
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << held.cookie;
    sendAndLogFailure(call, "releasing the display sleep inhibition");
}

} // namespace Tavlo
