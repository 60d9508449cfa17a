#pragma once

#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Tavlo::Test {

// One object on the accessibility bus: the bus name of the application that
// exports it and its object path. Marshalled as AT-SPI's (so).
struct AtSpiNode
{
    QString service;
    QString path;

    bool operator==(const AtSpiNode &other) const = default;
};

// A small AT-SPI client, the way a screen reader sees a program: it reads
// the accessibility bus's tree of applications, windows and controls, and
// acts on controls through their AT-SPI interfaces (Action, EditableText).
// It needs nothing but D-Bus; the application side is the toolkit's own
// AT-SPI bridge. Every call blocks for at most a few seconds; an object that
// went away reads as empty.
class AtSpi final
{
public:
    // The AT-SPI states the tests read (bit numbers of AtspiStateType).
    enum class State : int
    {
        Active = 1,
        Checked = 4,
        Editable = 7,
        Enabled = 8,
        Focusable = 11,
        Focused = 12,
        Sensitive = 24,
        Showing = 25,
        Visible = 30,
    };

    // As a screen reader does on start: asks the session bus for the
    // accessibility bus (which starts it by D-Bus activation) and sets
    // org.a11y.Status IsEnabled and ScreenReaderEnabled, which toolkits read
    // when they start. Applications started before this export nothing.
    static bool enableOnSessionBus(QString *error = nullptr);

    AtSpi();
    ~AtSpi();
    AtSpi(const AtSpi &) = delete;
    AtSpi &operator=(const AtSpi &) = delete;

    // Connects to the accessibility bus whose address the session bus gives.
    bool connect(QString *error = nullptr);
    bool isConnected() const { return m_bus.isConnected(); }

    // The desktop: every application registered with the registry.
    static AtSpiNode desktop();
    QList<AtSpiNode> applications();
    // The application node of the process with this ID, if it registered.
    std::optional<AtSpiNode> applicationOf(qint64 pid);

    QList<AtSpiNode> children(const AtSpiNode &node);
    QString name(const AtSpiNode &node);
    QString description(const AtSpiNode &node);
    // The role's English name: "push button", "frame", "label", "text", …
    QString roleName(const AtSpiNode &node);
    int childCount(const AtSpiNode &node);
    bool hasState(const AtSpiNode &node, State state);
    // Whether the object and its window are on screen.
    bool isShowing(const AtSpiNode &node) { return hasState(node, State::Showing); }

    // The names of the actions the object offers, in order.
    QStringList actionNames(const AtSpiNode &node);
    // Runs the first of the named actions that the object offers.
    bool doAction(const AtSpiNode &node, const QStringList &names);
    // What clicking a button or a menu item does.
    bool press(const AtSpiNode &node);
    // What clicking a check box does.
    bool toggle(const AtSpiNode &node);
    // The object's whole text (Text interface); empty when it has none.
    QString text(const AtSpiNode &node);
    // Replaces the text of an editable object (EditableText interface).
    bool setText(const AtSpiNode &node, const QString &text);

    // Depth-first search below root (root included) for an object with one
    // of the roles and with this name; with showingOnly, only objects on
    // screen count, and hidden subtrees are not entered.
    using Match = std::function<bool(AtSpi &, const AtSpiNode &)>;
    std::optional<AtSpiNode> find(const AtSpiNode &root, const Match &match, bool showingOnly = true);
    QList<AtSpiNode> findAll(const AtSpiNode &root, const Match &match, bool showingOnly = true);
    std::optional<AtSpiNode> find(const AtSpiNode &root, const QStringList &roles, const QString &name,
                                  bool showingOnly = true);
    // Polls until find() succeeds or the time is up.
    std::optional<AtSpiNode> waitFor(const AtSpiNode &root, const QStringList &roles, const QString &name,
                                     int timeoutMs, bool showingOnly = true);
    std::optional<AtSpiNode> waitFor(const AtSpiNode &root, const Match &match, int timeoutMs,
                                     bool showingOnly = true);

    // The tree below root, one object a line ("role 'name' [showing]"), for
    // failure messages.
    QString dump(const AtSpiNode &root, int maxDepth = 30);

    // Matchers.
    static Match roleAndName(const QStringList &roles, const QString &name);

private:
    QVariant property(const AtSpiNode &node, const char *interface, const char *name);
    void dumpInto(const AtSpiNode &node, int depth, int maxDepth, QString &out);
    bool walk(const AtSpiNode &node, const Match &match, bool showingOnly, bool all, QList<AtSpiNode> &found,
              int depth);

    QDBusConnection m_bus;
    QString m_connectionName;
};

// Role names the widgets of a Qt program have on the bus.
namespace Roles {
inline const QStringList Button{QStringLiteral("push button"), QStringLiteral("button")};
inline const QStringList CheckBox{QStringLiteral("check box")};
inline const QStringList TextField{QStringLiteral("text"), QStringLiteral("entry")};
inline const QStringList Label{QStringLiteral("label"), QStringLiteral("static"),
                               QStringLiteral("status bar")};
inline const QStringList Window{QStringLiteral("frame"), QStringLiteral("window"), QStringLiteral("dialog")};
inline const QStringList Tab{QStringLiteral("page tab")};
inline const QStringList MenuItem{QStringLiteral("menu item")};
} // namespace Roles

} // namespace Tavlo::Test

Q_DECLARE_METATYPE(Tavlo::Test::AtSpiNode)
