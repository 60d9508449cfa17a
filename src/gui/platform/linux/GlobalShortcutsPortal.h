#pragma once

#include "gui/platform/GlobalShortcuts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <functional>

namespace Tavlo {

// Global shortcuts through xdg-desktop-portal's GlobalShortcuts interface
// (portal 1.18 and later; KDE Plasma 6 and others): a session is made,
// the shortcuts already bound in it are listed, and those not yet known are
// bound with their preferred keys. Every call is asynchronous.
class GlobalShortcutsPortal final : public GlobalShortcuts
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlobalShortcutsPortal)

public:
    static constexpr char PortalService[] = "org.freedesktop.portal.Desktop";
    static constexpr char PortalPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char Interface[] = "org.freedesktop.portal.GlobalShortcuts";

    explicit GlobalShortcutsPortal(QDBusConnection bus = QDBusConnection::sessionBus(),
                                   QObject *parent = nullptr);
    ~GlobalShortcutsPortal() override;

    void registerShortcuts(const QList<Shortcut> &shortcuts) override;

    // The session's object path once the portal made one.
    QString sessionHandle() const { return m_session; }

private:
    using Answer = std::function<void(uint response, const QVariantMap &results)>;
    // Calls a portal method that answers through a Request object.
    void request(const QString &method, QList<QVariant> arguments, QVariantMap options, Answer answer);
    void giveUp(const QString &why);
    void createSession();
    void listShortcuts();
    void bindMissing(const QList<Binding> &known);
    void reportBindings(const QVariantMap &results);

private Q_SLOTS:
    void onActivated(const QDBusMessage &message);
    void onShortcutsChanged(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
    QList<Shortcut> m_shortcuts;
    QString m_session;
    bool m_gaveUp = false;
    quint32 m_tokenCounter = 0;
};

} // namespace Tavlo
