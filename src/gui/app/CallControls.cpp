/*
 * Routes the microphone, camera and leave commands from every source through perform, which
 * carries them out only while a call runs and a performer's context still lives. One QAction per
 * command is shared by the menu and the tray, and updateActions sets its text from the last media
 * state and enables it only in a call. The media state is reset whenever the call starts or ends,
 * and setMediaState is ignored outside a call. useGlobalShortcuts maps the desktop's shortcut ids
 * back to commands and keeps the keys the desktop bound.
 */
#include "gui/app/CallControls.h"

#include "gui/app/CallStateManager.h"
#include "gui/platform/GlobalShortcuts.h"

#include <QAction>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCallControls, "tavlo.callcontrols")

namespace Tavlo {

namespace {
// A fixed object name for each action; a value outside the three listed commands gets the empty
// name.
const char *objectNameOf(CallCommand command)
{
    switch (command) {
    case CallCommand::ToggleMicrophone:
        return "toggleMicrophoneAction";
    case CallCommand::ToggleCamera:
        return "toggleCameraAction";
    case CallCommand::LeaveCall:
        return "leaveCallAction";
    }
    return "";
}
} // namespace

CallControls::CallControls(CallStateManager &callState, QObject *parent)
    : QObject(parent), m_callState(callState)
{
    for (const CallCommand command : AllCallCommands) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(objectNameOf(command)));
        // Triggering an action goes through perform, so the menu and the tray get the same no-call
        // check and notice as the other sources.
        connect(action, &QAction::triggered, this, [this, command] { perform(command); });
        m_actions.insert(command, action);
    }
    connect(&m_callState, &CallStateManager::inCallChanged, this, [this] {
        // A new call is read afresh; an ended one has nothing to show.
        m_mediaState = {};
        updateActions();
        Q_EMIT stateChanged();
    });
    // Sets the first texts and the enabled state before any call change is seen; outside a call
    // the actions start disabled.
    updateActions();
}

CallControls::~CallControls() = default;

CallControls &CallControls::instance()
{
    // Created on first use, bound to the shared CallStateManager and never deleted.
    static CallControls *controls = new CallControls(CallStateManager::instance());
    return *controls;
}

void CallControls::setPerformer(QObject *context, Performer performer)
{
    // A QPointer: once context is destroyed it reads as null, and perform refuses even though the
    // function is still held.
    m_performerContext = context;
    m_performer = std::move(performer);
}

bool CallControls::inCall() const
{
    return m_callState.inCall();
}

bool CallControls::perform(CallCommand command)
{
    if (!m_callState.inCall() || !m_performerContext || !m_performer) {
        qCInfo(lcCallControls, "%s: no call is running; the page is left alone",
               callCommandId(command).data());
        Q_EMIT noticeRequested(QString::fromUtf8(NoCallNoticeSummary), QString::fromUtf8(NoCallNoticeBody));
        return false;
    }
    qCInfo(lcCallControls, "%s", callCommandId(command).data());
    // The performer runs before performed is emitted; true means the command was handed to the
    // page, not that the page acted on it.
    m_performer(command);
    Q_EMIT performed(command);
    return true;
}

void CallControls::setMediaState(const CallMediaState &state)
{
    // A read that arrives after the call ended would bring back the state the call change has just
    // cleared.
    if (!m_callState.inCall())
        return;
    // The state is stored even when equal; the actions and stateChanged follow only a real change.
    const bool changed = state != m_mediaState;
    m_mediaState = state;
    if (!changed)
        return;
    updateActions();
    Q_EMIT stateChanged();
}

void CallControls::setGlobalShortcuts(bool available, const QHash<CallCommand, QString> &bindings)
{
    m_shortcutsAvailable = available;
    m_bindings = bindings;
    Q_EMIT globalShortcutsChanged();
}

void CallControls::useGlobalShortcuts(GlobalShortcuts &shortcuts)
{
    connect(&shortcuts, &GlobalShortcuts::activated, this, [this](const QString &id) {
        // Ids that name no command are ignored.
        if (const std::optional<CallCommand> command = callCommandFromId(id))
            perform(*command);
    });
    connect(&shortcuts, &GlobalShortcuts::bound, this,
            [this](const QList<GlobalShortcuts::Binding> &bindings) {
                // The bound keys replace the previous map as a whole; a command missing from the
                // desktop's answer gets an empty binding.
                QHash<CallCommand, QString> keys;
                for (const GlobalShortcuts::Binding &binding : bindings) {
                    if (const std::optional<CallCommand> command = callCommandFromId(binding.id))
                        keys.insert(*command, binding.trigger);
                }
                setGlobalShortcuts(true, keys);
            });
    connect(&shortcuts, &GlobalShortcuts::unavailable, this, [this] { setGlobalShortcuts(false, {}); });
    QList<GlobalShortcuts::Shortcut> list;
    // Every command is registered, each with its id, description and preferred keys; the desktop
    // may bind other keys, which arrive through bound.
    for (const CallCommand command : AllCallCommands)
        list << GlobalShortcuts::Shortcut{callCommandId(command).toString(), callCommandDescription(command),
                                          callCommandPreferredTrigger(command).toString()};
    shortcuts.registerShortcuts(list);
}

void CallControls::updateActions()
{
    const bool inCall = m_callState.inCall();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const QString text = callCommandMenuText(it.key(), m_mediaState);
        it.value()->setText(text);
        // The enabled state follows only whether a call runs, not whether a performer is set.
        it.value()->setEnabled(inCall);
    }
}

} // namespace Tavlo
