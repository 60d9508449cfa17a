#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace Tavlo {

// Keys that reach Tavlo wherever the focus is, where the desktop offers
// them (the GlobalShortcuts portal on Linux). The desktop binds them: Tavlo
// only asks for its preferred keys, and the user changes them in the
// desktop's own settings. Nothing here waits for the desktop.
class GlobalShortcuts : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlobalShortcuts)

public:
    struct Shortcut
    {
        QString id;
        QString description;
        // In the trigger form the shortcuts portal uses ("CTRL+ALT+m").
        QString preferredTrigger;
    };

    struct Binding
    {
        QString id;
        // What the desktop says the keys are ("Ctrl+Alt+M"); empty when the
        // shortcut is not bound to any.
        QString trigger;
        friend bool operator==(const Binding &, const Binding &) = default;
    };

    using QObject::QObject;
    ~GlobalShortcuts() override = default;

    // Registers the shortcuts with the desktop (the first time, the desktop
    // may ask the user). Answers come through the signals; a desktop
    // without global shortcuts is noted in the log once and nothing else.
    virtual void registerShortcuts(const QList<Shortcut> &shortcuts) = 0;

    // The shortcuts of the platform Tavlo was built for.
    static std::unique_ptr<GlobalShortcuts> createForPlatform();

Q_SIGNALS:
    // The desktop took the shortcuts; the bindings it holds now. Sent again
    // whenever the user changes them.
    void bound(const QList<Tavlo::GlobalShortcuts::Binding> &bindings);
    // The desktop offers no global shortcuts, or refused them.
    void unavailable();
    // A shortcut's keys were pressed.
    void activated(const QString &id);
};

} // namespace Tavlo
