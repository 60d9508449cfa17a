/*
 * A test helper that drives the AT-SPI accessibility tree over D-Bus. It asks the session bus for
 * the accessibility bus address and opens a private, uniquely named connection to it. Then it
 * walks accessible nodes from the registry root, one GetChildren call per level, reading names,
 * roles, states, actions and text. find, findAll and waitFor all rest on the recursive walk and a
 * Match predicate. Until connect succeeds, m_bus is not connected, so every query returns its
 * empty or false value.
 */
#include "support/AtSpi.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTest>

namespace Tavlo::Test {

// Writes a node as the D-Bus structure (so): the service name, then the object path, which is how
// AT-SPI refers to an accessible.
QDBusArgument &operator<<(QDBusArgument &argument, const AtSpiNode &node)
{
    argument.beginStructure();
    argument << node.service << QDBusObjectPath(node.path);
    argument.endStructure();
    return argument;
}

// Reads the path as a QDBusObjectPath, because that is its wire type, and then keeps only its
// string form in the node.
const QDBusArgument &operator>>(const QDBusArgument &argument, AtSpiNode &node)
{
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> node.service >> path;
    argument.endStructure();
    node.path = path.path();
    return argument;
}

namespace {

// The limit for each blocking call on the accessibility bus; GetAddress on the session bus uses
// its own 20000 ms.
constexpr int CallTimeoutMs = 5000;
const QString BusService = QStringLiteral("org.a11y.Bus");
const QString BusPath = QStringLiteral("/org/a11y/bus");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The static initializer runs the registration once per process; without it, qdbus_cast to
// QList<AtSpiNode> in children() could not decode the reply.
void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<AtSpiNode>();
        qDBusRegisterMetaType<QList<AtSpiNode>>();
        return true;
    }();
    Q_UNUSED(done);
}

// Blocks for up to 20 s, since this call may first have to start the bus. An error reply or a
// reply with no arguments gives an empty string, plus a message when error is non-null.
QString accessibilityBusAddress(QString *error)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(BusService, BusPath, BusService, QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error)
            *error = QStringLiteral("org.a11y.Bus.GetAddress failed: ") + reply.errorMessage();
        return {};
    }
    return reply.arguments().constFirst().toString();
}

} // namespace

bool AtSpi::enableOnSessionBus(QString *error)
{
    // Asking for the address starts the accessibility bus, so that toolkits
    // that look for org.a11y.Bus find it registered.
    if (accessibilityBusAddress(error).isEmpty())
        return false;
    // Sets each flag on org.a11y.Status through Properties.Set. The value goes in a QDBusVariant
    // because Set takes a variant argument.
    for (const char *property : {"IsEnabled", "ScreenReaderEnabled"}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(BusService, BusPath, PropertiesInterface, QStringLiteral("Set"));
        call << QStringLiteral("org.a11y.Status") << QString::fromLatin1(property)
             << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, CallTimeoutMs);
        // at-spi2-core 2.62 (Debian testing) keeps IsEnabled only; toolkits
        // read that one as well.
        const bool unknownProperty =
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty");
        // Only ScreenReaderEnabled may be skipped, and only for an unknown-property error; for
        // example, InvalidArgs on ScreenReaderEnabled continues, while the same error on IsEnabled
        // returns false with a message.
        if (reply.type() != QDBusMessage::ReplyMessage && qstrcmp(property, "IsEnabled") != 0 &&
            unknownProperty)
            continue;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            if (error)
                *error = QStringLiteral("cannot set org.a11y.Status.") + QString::fromLatin1(property) +
                         QStringLiteral(": ") + reply.errorMessage();
            return false;
        }
    }
    return true;
}

// Each instance takes a distinct connection name from a process-wide counter (tavlo-test-atspi-0,
// then -1), so destroying one AtSpi never tears down another's connection.
AtSpi::AtSpi() : m_bus(QString())
{
    registerTypes();
    static QAtomicInt counter;
    m_connectionName = QStringLiteral("tavlo-test-atspi-") + QString::number(counter.fetchAndAddRelaxed(1));
}

// Disconnects only the name this object opened, and only if connect succeeded.
AtSpi::~AtSpi()
{
    if (m_bus.isConnected())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool AtSpi::connect(QString *error)
{
    const QString address = accessibilityBusAddress(error);
    if (address.isEmpty())
        return false;
    // connectToBus registers the connection under m_connectionName even when it fails, so m_bus
    // carries lastError for the message below.
    m_bus = QDBusConnection::connectToBus(address, m_connectionName);
    if (!m_bus.isConnected()) {
        if (error)
            *error = QStringLiteral("cannot connect to the accessibility bus at ") + address +
                     QStringLiteral(": ") + m_bus.lastError().message();
        return false;
    }
    return true;
}

AtSpiNode AtSpi::desktop()
{
    // The registry's root accessible; its children are the running applications.
    return {QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")};
}

QList<AtSpiNode> AtSpi::applications()
{
    return children(desktop());
}

std::optional<AtSpiNode> AtSpi::applicationOf(qint64 pid)
{
    for (const AtSpiNode &app : applications()) {
        // Compares the PID of each application's bus-name owner with the one asked for.
        // Applications whose owner cannot be resolved are skipped, and the first match wins.
        const QDBusReply<uint> owner = m_bus.interface()->servicePid(app.service);
        if (owner.isValid() && qint64(owner.value()) == pid)
            return app;
    }
    return std::nullopt;
}

QList<AtSpiNode> AtSpi::children(const AtSpiNode &node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, AccessibleInterface,
                                                       QStringLiteral("GetChildren"));
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    // Any failure gives an empty list, so a leaf and a failed call look the same to callers.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QList<AtSpiNode>>(reply.arguments().constFirst());
}

QVariant AtSpi::property(const AtSpiNode &node, const char *interface, const char *name)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(node.service, node.path, PropertiesInterface, QStringLiteral("Get"));
    call << QString::fromLatin1(interface) << QString::fromLatin1(name);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its result in a variant, which is unwrapped here. On failure the result is an
    // invalid QVariant, so name and description become empty and childCount becomes 0.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QString AtSpi::name(const AtSpiNode &node)
{
    return property(node, "org.a11y.atspi.Accessible", "Name").toString();
}

QString AtSpi::description(const AtSpiNode &node)
{
    return property(node, "org.a11y.atspi.Accessible", "Description").toString();
}

int AtSpi::childCount(const AtSpiNode &node)
{
    return property(node, "org.a11y.atspi.Accessible", "ChildCount").toInt();
}

QString AtSpi::roleName(const AtSpiNode &node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, AccessibleInterface,
                                                       QStringLiteral("GetRoleName"));
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

bool AtSpi::hasState(const AtSpiNode &node, State state)
{
    QDBusMessage call = QDBusMessage::createMethodCall(node.service, node.path, AccessibleInterface,
                                                       QStringLiteral("GetState"));
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // GetState returns bit words, 32 states each: state 35 is word 1, bit 3. A state beyond the
    // returned words counts as unset.
    const QList<uint> words = qdbus_cast<QList<uint>>(reply.arguments().constFirst());
    const int bit = static_cast<int>(state);
    const qsizetype word = bit / 32;
    return word < words.size() && (words.at(word) & (1u << (bit % 32))) != 0;
}

QStringList AtSpi::actionNames(const AtSpiNode &node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // a(sss): name, description, key binding.
    QStringList names;
    // The array is read by hand, one structure at a time; only the first field of each is kept.
    const QDBusArgument actions = reply.arguments().constFirst().value<QDBusArgument>();
    actions.beginArray();
    while (!actions.atEnd()) {
        QString actionName, actionDescription, keyBinding;
        actions.beginStructure();
        actions >> actionName >> actionDescription >> keyBinding;
        actions.endStructure();
        names << actionName;
    }
    actions.endArray();
    return names;
}

bool AtSpi::doAction(const AtSpiNode &node, const QStringList &names)
{
    const QStringList offered = actionNames(node);
    // The wanted names are tried in the caller's order. The first one the node offers is invoked
    // by its index in the offered list, and the result of that call is final: later names are not
    // tried even if DoAction reports false. If none is offered, the result is false.
    for (const QString &wanted : names) {
        const qsizetype index = offered.indexOf(wanted);
        if (index < 0)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(
            node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
        call << int(index);
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().constFirst().toBool();
    }
    return false;
}

bool AtSpi::press(const AtSpiNode &node)
{
    // Several spellings are accepted because toolkits name the activating action differently.
    return doAction(node, {QStringLiteral("Press"), QStringLiteral("press"), QStringLiteral("click")});
}

bool AtSpi::toggle(const AtSpiNode &node)
{
    // Falls back to the press names for widgets that expose no toggle action.
    return doAction(node, {QStringLiteral("Toggle"), QStringLiteral("toggle"), QStringLiteral("Press"),
                           QStringLiteral("press"), QStringLiteral("click")});
}

QString AtSpi::text(const AtSpiNode &node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"));
    // Offsets 0 to -1 ask for the whole text.
    call << 0 << -1;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

bool AtSpi::setText(const AtSpiNode &node, const QString &text)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(node.service, node.path, QStringLiteral("org.a11y.atspi.EditableText"),
                                       QStringLiteral("SetTextContents"));
    call << text;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    // Success requires the call to reply true, not just any reply.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

AtSpi::Match AtSpi::roleAndName(const QStringList &roles, const QString &name)
{
    // The predicate captures roles and name by value, so it can outlive its arguments. Both an
    // exact name and one of the listed roles must match; the name is read first.
    return [roles, name](AtSpi &spi, const AtSpiNode &node) {
        return spi.name(node) == name && roles.contains(spi.roleName(node));
    };
}

bool AtSpi::walk(const AtSpiNode &node, const Match &match, bool showingOnly, bool all,
                 QList<AtSpiNode> &found, int depth)
{
    // Guards against a tree that refers back to itself.
    if (depth > 60)
        return false;
    // The desktop and application nodes have no state worth reading.
    const bool isContainer = depth <= 1 && node.path.endsWith(QStringLiteral("/root"));
    // A node that is not showing is pruned together with its whole subtree, including any
    // visible-looking descendants.
    if (showingOnly && !isContainer && !isShowing(node))
        return false;
    // Pre-order: a node is tested before its children. With all set, matches beneath an earlier
    // match are collected as well.
    if (match(*this, node)) {
        found << node;
        if (!all)
            return true;
    }
    const QList<AtSpiNode> below = children(node);
    for (const AtSpiNode &child : below) {
        // With all unset, a true result climbs straight up the recursion, so nothing after the
        // first match is visited.
        if (walk(child, match, showingOnly, all, found, depth + 1) && !all)
            return true;
    }
    return false;
}

std::optional<AtSpiNode> AtSpi::find(const AtSpiNode &root, const Match &match, bool showingOnly)
{
    QList<AtSpiNode> found;
    // The first match in pre-order, depth-first.
    walk(root, match, showingOnly, false, found, 0);
    if (found.isEmpty())
        return std::nullopt;
    return found.constFirst();
}

QList<AtSpiNode> AtSpi::findAll(const AtSpiNode &root, const Match &match, bool showingOnly)
{
    QList<AtSpiNode> found;
    walk(root, match, showingOnly, true, found, 0);
    return found;
}

std::optional<AtSpiNode> AtSpi::find(const AtSpiNode &root, const QStringList &roles, const QString &name,
                                     bool showingOnly)
{
    return find(root, roleAndName(roles, name), showingOnly);
}

std::optional<AtSpiNode> AtSpi::waitFor(const AtSpiNode &root, const Match &match, int timeoutMs,
                                        bool showingOnly)
{
    // Polls a full tree search until a match appears or timeoutMs passes, letting events run
    // between attempts. A timeout yields nullopt.
    std::optional<AtSpiNode> found;
    (void)QTest::qWaitFor(
        [&] {
            found = find(root, match, showingOnly);
            return found.has_value();
        },
        timeoutMs);
    return found;
}

std::optional<AtSpiNode> AtSpi::waitFor(const AtSpiNode &root, const QStringList &roles, const QString &name,
                                        int timeoutMs, bool showingOnly)
{
    return waitFor(root, roleAndName(roles, name), timeoutMs, showingOnly);
}

void AtSpi::dumpInto(const AtSpiNode &node, int depth, int maxDepth, QString &out)
{
    // One line per node, indented two spaces per level: a push button named OK at depth 2 shows as
    // four spaces, then push button 'OK', then [showing] when it is on screen.
    out += QString(depth * 2, u' ') + roleName(node) + QStringLiteral(" '") + name(node) + u'\'';
    if (isShowing(node))
        out += QStringLiteral(" [showing]");
    out += u'\n';
    // Nodes at maxDepth are printed, but their children are not requested.
    if (depth >= maxDepth)
        return;
    const QList<AtSpiNode> below = children(node);
    for (const AtSpiNode &child : below)
        dumpInto(child, depth + 1, maxDepth, out);
}

QString AtSpi::dump(const AtSpiNode &root, int maxDepth)
{
    QString out;
    dumpInto(root, 0, maxDepth, out);
    return out;
}

} // namespace Tavlo::Test
