#include "gui/platform/linux/PowerInhibitorDBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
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

QString errorText(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    return QStringLiteral("unexpected reply");
}

} // namespace

std::unique_ptr<PowerInhibitor> PowerInhibitor::createForPlatform()
{
    return std::make_unique<PowerInhibitorDBus>();
}

PowerInhibitorDBus::PowerInhibitorDBus(QDBusConnection bus, QString applicationName, int callTimeoutMs)
    : m_bus(std::move(bus)), m_applicationName(std::move(applicationName)), m_callTimeoutMs(callTimeoutMs)
{
    if (m_applicationName.isEmpty())
        m_applicationName = QCoreApplication::applicationName();
    if (m_applicationName.isEmpty())
        m_applicationName = QStringLiteral("Tavlo");
}

quint32 PowerInhibitorDBus::inhibit(const QString &reason)
{
    if (!m_bus.isConnected()) {
        qCWarning(lcPower, "display sleep cannot be prevented: no D-Bus session bus");
        return 0;
    }

    QString screenSaverError;
    if (const auto cookie = inhibitScreenSaver(reason, &screenSaverError)) {
        m_held.insert(*cookie, Held{false, *cookie, {}});
        return *cookie;
    }

    QString portalError;
    if (const auto request = inhibitPortal(reason, &portalError)) {
        // The portal names an inhibition by an object path; hand out a number
        // of our own that no held screen-saver cookie uses.
        quint32 id = m_lastPortalId;
        do {
            ++id;
        } while (id == 0 || m_held.contains(id));
        m_lastPortalId = id;
        m_held.insert(id, Held{true, 0, *request});
        return id;
    }

    qCWarning(lcPower, "display sleep cannot be prevented: screen saver: %ls; inhibit portal: %ls",
              qUtf16Printable(screenSaverError), qUtf16Printable(portalError));
    return 0;
}

void PowerInhibitorDBus::release(quint32 id)
{
    const auto it = m_held.constFind(id);
    if (it == m_held.constEnd())
        return;
    const Held held = *it;
    m_held.erase(it);

    QDBusMessage call;
    if (held.viaPortal) {
        call = QDBusMessage::createMethodCall(QString::fromLatin1(PortalService), held.request.path(),
                                              QString::fromLatin1(PortalRequestInterface),
                                              QStringLiteral("Close"));
    } else {
        call = QDBusMessage::createMethodCall(
            QString::fromLatin1(ScreenSaverService), QString::fromLatin1(ScreenSaverPath),
            QString::fromLatin1(ScreenSaverInterface), QStringLiteral("UnInhibit"));
        call << held.cookie;
    }
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qCWarning(lcPower, "releasing the display sleep inhibition failed: %ls",
                  qUtf16Printable(errorText(reply)));
}

std::optional<quint32> PowerInhibitorDBus::inhibitScreenSaver(const QString &reason, QString *error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(ScreenSaverService), QString::fromLatin1(ScreenSaverPath),
        QString::fromLatin1(ScreenSaverInterface), QStringLiteral("Inhibit"));
    call << m_applicationName << reason;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().constFirst().metaType() != QMetaType::fromType<uint>()) {
        *error = errorText(reply);
        return std::nullopt;
    }
    const quint32 cookie = reply.arguments().constFirst().toUInt();
    if (cookie == 0) {
        // 0 means "none held" to our callers, so this inhibition could never
        // be released through them: give it back now and try the portal.
        QDBusMessage undo = QDBusMessage::createMethodCall(
            QString::fromLatin1(ScreenSaverService), QString::fromLatin1(ScreenSaverPath),
            QString::fromLatin1(ScreenSaverInterface), QStringLiteral("UnInhibit"));
        undo << cookie;
        m_bus.call(undo, QDBus::Block, m_callTimeoutMs);
        *error = QStringLiteral("the screen saver answered cookie 0");
        return std::nullopt;
    }
    return cookie;
}

std::optional<QDBusObjectPath> PowerInhibitorDBus::inhibitPortal(const QString &reason, QString *error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(PortalService), QString::fromLatin1(PortalPath),
        QString::fromLatin1(PortalInhibitInterface), QStringLiteral("Inhibit"));
    const QVariantMap options{{QStringLiteral("reason"), reason}};
    call << QString() << PortalInhibitIdle << options;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().constFirst().metaType() != QMetaType::fromType<QDBusObjectPath>()) {
        *error = errorText(reply);
        return std::nullopt;
    }
    return reply.arguments().constFirst().value<QDBusObjectPath>();
}

} // namespace Tavlo
