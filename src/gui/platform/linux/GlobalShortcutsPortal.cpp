/*
 * Gets global shortcuts from xdg-desktop-portal through a chain of asynchronous calls:
 * registerShortcuts() reads the interface's version property, createSession() opens a session,
 * listShortcuts() reads what the session already holds, and bindMissing() binds the whole set when
 * any shortcut is missing. Each portal method answers through a Request object; request() listens
 * for its Response signal before calling and hands the results to a callback. A failure anywhere
 * in the chain goes to giveUp(), which logs and emits unavailable() only once. Once the session
 * exists, Activated and ShortcutsChanged for it become activated() and bound().
 */
#include "gui/platform/linux/GlobalShortcutsPortal.h"

#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcShortcuts, "tavlo.shortcuts")

namespace Tavlo {

// One entry of the portal's shortcut lists, a(sa{sv}): the id and its
// properties ("description", "preferred_trigger"; answers carry
// "trigger_description").
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    // Written as a structure, so a list of these marshals as a(sa{sv}).
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    // Fields are read in the order operator<< writes them.
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace Tavlo

// Needed for QVariant::fromValue and qdbus_cast with these types.
Q_DECLARE_METATYPE(Tavlo::PortalShortcut)
Q_DECLARE_METATYPE(Tavlo::PortalShortcutList)

namespace Tavlo {
namespace {

// The portal's answer to one call, on an object of its own.
class ShortcutsRequest final : public QDBusAbstractInterface
{
    Q_OBJECT

public:
    ShortcutsRequest(const QString &path, const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(QLatin1String(GlobalShortcutsPortal::PortalService), path,
                                 "org.freedesktop.portal.Request", bus, parent)
    {}

Q_SIGNALS:
    // The chain treats any response other than 0 as failure.
    void Response(uint response, const QVariantMap &results);
};

QString requestPath(const QDBusConnection &bus, const QString &token)
{
    // The portal builds a request's object path from the caller's unique name and the handle
    // token: ":1.42" with token "t" gives /org/freedesktop/portal/desktop/request/1_42/t.
    QString sender = bus.baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
}

QList<GlobalShortcuts::Binding> bindingsOf(const PortalShortcutList &list)
{
    QList<GlobalShortcuts::Binding> bindings;
    for (const PortalShortcut &entry : list)
        bindings << GlobalShortcuts::Binding{
            entry.id, entry.properties.value(QStringLiteral("trigger_description")).toString()};
    return bindings;
}

PortalShortcutList shortcutsIn(const QVariantMap &results)
{
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    // The list may come still marshalled as a QDBusArgument, or already as the list type.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<PortalShortcutList>(value.value<QDBusArgument>());
    return value.value<PortalShortcutList>();
}

} // namespace

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::createForPlatform()
{
    return std::make_unique<GlobalShortcutsPortal>();
}

GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection bus, QObject *parent)
    : GlobalShortcuts(parent), m_bus(std::move(bus))
{
    // Registered before any call so QtDBus can marshal and demarshal these types.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
}

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    // The session ends with Tavlo anyway; closing it says so at once.
    if (!m_session.isEmpty() && m_bus.isConnected()) {
        m_bus.asyncCall(QDBusMessage::createMethodCall(QLatin1String(PortalService), m_session,
                                                       QStringLiteral("org.freedesktop.portal.Session"),
                                                       QStringLiteral("Close")));
    }
}

void GlobalShortcutsPortal::registerShortcuts(const QList<Shortcut> &shortcuts)
{
    // Kept for bindMissing(), which runs after several answers.
    m_shortcuts = shortcuts;
    if (!m_bus.isConnected()) {
        giveUp(QStringLiteral("no session bus"));
        return;
    }
    // The interface's version tells whether the portal has it at all; a
    // desktop without it answers with an error, which is the quiet way out.
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(PortalService), QLatin1String(PortalPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QLatin1String(Interface) << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *pending) {
        pending->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *pending;
        if (reply.isError()) {
            giveUp(reply.error().message());
            return;
        }
        createSession();
    });
}

void GlobalShortcutsPortal::giveUp(const QString &why)
{
    // Only the first failure is logged and signalled; later ones in the chain are silent.
    if (m_gaveUp)
        return;
    m_gaveUp = true;
    qCInfo(lcShortcuts,
           "no global shortcuts from this desktop (%s); bind tavlo --toggle-microphone and the "
           "other call commands in its keyboard settings instead",
           qUtf8Printable(why));
    Q_EMIT unavailable();
}

void GlobalShortcutsPortal::request(const QString &method, QList<QVariant> arguments, QVariantMap options,
                                    Answer answer)
{
    // A counter keeps each call's token, and so its Request path, distinct: the third call uses
    // tavlo_shortcuts_3.
    const QString token = QStringLiteral("tavlo_shortcuts_") + QString::number(++m_tokenCounter);
    options.insert(QStringLiteral("handle_token"), token);
    // Listen before asking: the portal may answer before the call returns.
    auto *listener = new ShortcutsRequest(requestPath(m_bus, token), m_bus, this);
    // Shared between the first listener and any replacement listener, and cleared on first use, so
    // the answer runs at most once.
    auto done = std::make_shared<Answer>(std::move(answer));
    const auto listen = [done](ShortcutsRequest *on) {
        QObject::connect(on, &ShortcutsRequest::Response, on,
                         [on, done](uint response, const QVariantMap &results) {
                             on->deleteLater();
                             if (*done)
                                 std::exchange(*done, nullptr)(response, results);
                         });
    };
    listen(listener);

    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(PortalService), QLatin1String(PortalPath), QLatin1String(Interface), method);
    arguments << options;
    call.setArguments(arguments);
    // Binding may wait for the user's answer in the desktop's dialog.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, -1), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, listener = QPointer<ShortcutsRequest>(listener), listen,
             method](QDBusPendingCallWatcher *pending) {
                pending->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *pending;
                // Already answered (and gone): nothing left to do.
                if (!listener)
                    return;
                if (reply.isError()) {
                    // No answer will come for a failed call, so its listener goes too.
                    listener->deleteLater();
                    giveUp(method + QStringLiteral(": ") + reply.error().message());
                    return;
                }
                // Older portals choose the request's object themselves.
                if (reply.value().path() != listener->path()) {
                    listener->deleteLater();
                    listen(new ShortcutsRequest(reply.value().path(), m_bus, this));
                }
            });
}

void GlobalShortcutsPortal::createSession()
{
    // QtDBus hands a signal's whole message only to a slot named as text.
    m_bus.connect(QLatin1String(PortalService), QLatin1String(PortalPath), QLatin1String(Interface),
                  QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    m_bus.connect(QLatin1String(PortalService), QLatin1String(PortalPath), QLatin1String(Interface),
                  QStringLiteral("ShortcutsChanged"), this, SLOT(onShortcutsChanged(QDBusMessage)));

    const QVariantMap options{
        {QStringLiteral("session_handle_token"), QStringLiteral("tavlo_call_controls")}};
    request(QStringLiteral("CreateSession"), {}, options, [this](uint response, const QVariantMap &results) {
        const QVariant handle = results.value(QStringLiteral("session_handle"));
        // A string by the portal's documentation, an object path from some portals.
        m_session = handle.typeId() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                                      : handle.toString();
        // A refusal or a missing handle ends the chain.
        if (response != 0 || m_session.isEmpty()) {
            giveUp(QStringLiteral("the desktop made no shortcut session"));
            return;
        }
        listShortcuts();
    });
}

void GlobalShortcutsPortal::listShortcuts()
{
    // The session is passed as an object path, as the method expects.
    request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_session))}, {},
            [this](uint response, const QVariantMap &results) {
                if (response != 0) {
                    giveUp(QStringLiteral("the desktop did not list the shortcuts"));
                    return;
                }
                bindMissing(bindingsOf(shortcutsIn(results)));
            });
}

void GlobalShortcutsPortal::bindMissing(const QList<Binding> &known)
{
    // When the desktop holds them all, the keys the user gave them stand.
    // Otherwise all are bound together (binding replaces the session's set);
    // the desktop keeps the keys of those it knows and offers the preferred
    // keys for the new ones.
    const bool allHeld =
        std::all_of(m_shortcuts.cbegin(), m_shortcuts.cend(), [&known](const Shortcut &shortcut) {
            return std::any_of(known.cbegin(), known.cend(),
                               [&shortcut](const Binding &binding) { return binding.id == shortcut.id; });
        });
    // With no shortcuts to register all_of is true, so the known list is reported as it stands.
    if (allHeld) {
        Q_EMIT bound(known);
        return;
    }
    PortalShortcutList all;
    // Shortcuts {a, b} with only a known bind both a and b, since binding replaces the session's
    // set.
    for (const Shortcut &shortcut : std::as_const(m_shortcuts))
        all << PortalShortcut{shortcut.id,
                              {{QStringLiteral("description"), shortcut.description},
                               {QStringLiteral("preferred_trigger"), shortcut.preferredTrigger}}};
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(all), QString()}, {},
            [this](uint response, const QVariantMap &results) {
                if (response != 0) {
                    giveUp(QStringLiteral("the shortcuts were not bound"));
                    return;
                }
                reportBindings(results);
            });
}

void GlobalShortcutsPortal::onActivated(const QDBusMessage &message)
{
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> args = message.arguments();
    // Signals before a session exists, or with too few arguments, are ignored.
    if (args.size() < 2 || m_session.isEmpty())
        return;
    // Only activations of our own session count; other applications' sessions share the signal.
    if (args.at(0).value<QDBusObjectPath>().path() == m_session)
        Q_EMIT activated(args.at(1).toString());
}

void GlobalShortcutsPortal::onShortcutsChanged(const QDBusMessage &message)
{
    // ShortcutsChanged(o session_handle, a(sa{sv}) shortcuts)
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || m_session.isEmpty() || args.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    // Keys changed by the user in the desktop's settings arrive here and are reported like a fresh
    // binding.
    Q_EMIT bound(bindingsOf(qdbus_cast<PortalShortcutList>(args.at(1))));
}

void GlobalShortcutsPortal::reportBindings(const QVariantMap &results)
{
    // BindShortcuts answers with the bound list, including each key text.
    Q_EMIT bound(bindingsOf(shortcutsIn(results)));
}

} // namespace Tavlo

#include "GlobalShortcutsPortal.moc"
