#pragma once

#include "core/app/CallCommand.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;

namespace Tavlo {

class CallStateManager;
class GlobalShortcuts;

// The call controls: toggle the microphone, toggle the camera, leave the
// call, from wherever the user asks (a second launch, a global shortcut, the
// tray, the main window's menu). They act on the meeting in Tavlo's view only
// while the call monitor knows of a call; otherwise they only ask for a
// short notice. What they show (texts, the tray's state) is what the page's
// own controls were last read to show, not a guess. GUI thread only.
class CallControls final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallControls)

public:
    // Carries a command out in the meeting page.
    using Performer = std::function<void(CallCommand command)>;

    explicit CallControls(CallStateManager &callState, QObject *parent = nullptr);
    ~CallControls() override;

    static CallControls &instance();

    // The meeting view that carries the commands out, for as long as
    // context lives.
    void setPerformer(QObject *context, Performer performer);

    // Carries the command out when a call is running (true); otherwise asks
    // for the notice and leaves the page alone (false).
    bool perform(CallCommand command);

    bool inCall() const;
    CallMediaState mediaState() const { return m_mediaState; }
    // What the page's controls were read to show.
    void setMediaState(const CallMediaState &state);

    // Shared by the main window's menu and the tray: enabled during a call,
    // their texts follow the state ("Mute microphone", "Unmute microphone").
    QAction *action(CallCommand command) const { return m_actions.value(command); }

    // The desktop's global shortcuts: whether it offers them, and the keys
    // each command is bound to there (empty: not bound).
    bool globalShortcutsAvailable() const { return m_shortcutsAvailable; }
    QString shortcutBinding(CallCommand command) const { return m_bindings.value(command); }
    void setGlobalShortcuts(bool available, const QHash<CallCommand, QString> &bindings);
    // Registers the commands as the desktop's global shortcuts, with their
    // preferred keys, and carries them out when pressed.
    void useGlobalShortcuts(GlobalShortcuts &shortcuts);

Q_SIGNALS:
    // The call started or ended, or the page's controls were read anew.
    void stateChanged();
    // A command came while no call runs.
    void noticeRequested(const QString &summary, const QString &body);
    // A command went to the page.
    void performed(CallCommand command);
    void globalShortcutsChanged();

private:
    void updateActions();

    CallStateManager &m_callState;
    QPointer<QObject> m_performerContext;
    Performer m_performer;
    CallMediaState m_mediaState;
    QHash<CallCommand, QAction *> m_actions;
    bool m_shortcutsAvailable = false;
    QHash<CallCommand, QString> m_bindings;
};

} // namespace Tavlo
