/*
 * Maps each call command to its fixed texts: the id used on the command line, over the socket and
 * for the shortcut, the "--" flag, the shortcut description and preferred trigger, and the menu
 * and tray texts that depend on the media state read from the page. Parsing an id goes back
 * through callCommandId, so each id string is written down in one place. Each switch covers all
 * three enumerators; the empty return after it is reached only by a value outside the enum.
 */
#include "core/app/CallCommand.h"

namespace Tavlo {

QLatin1StringView callCommandId(CallCommand command)
{
    switch (command) {
    case CallCommand::ToggleMicrophone:
        return QLatin1StringView("toggle-microphone");
    case CallCommand::ToggleCamera:
        return QLatin1StringView("toggle-camera");
    case CallCommand::LeaveCall:
        return QLatin1StringView("leave-call");
    }
    return {};
}

// Walks AllCallCommands and compares each one's id, so "toggle-camera" yields ToggleCamera. The
// comparison is exact and case-sensitive, so "Toggle-Camera", or an id with its "--" still on,
// gives nullopt.
std::optional<CallCommand> callCommandFromId(QStringView id)
{
    for (const CallCommand command : AllCallCommands) {
        if (id == callCommandId(command))
            return command;
    }
    return std::nullopt;
}

// ToggleMicrophone gives "--toggle-microphone"; LaunchOptions strips these two characters again
// before calling callCommandFromId.
QString callCommandFlag(CallCommand command)
{
    return QStringLiteral("--") + callCommandId(command);
}

QString callCommandDescription(CallCommand command)
{
    switch (command) {
    case CallCommand::ToggleMicrophone:
        return QStringLiteral("Mute or unmute the microphone in the call");
    case CallCommand::ToggleCamera:
        return QStringLiteral("Turn the camera on or off in the call");
    case CallCommand::LeaveCall:
        return QStringLiteral("Leave the call");
    }
    return {};
}

QLatin1StringView callCommandPreferredTrigger(CallCommand command)
{
    // Ctrl+Alt with the letter of Meet's own shortcut where it is free of
    // the desktops' defaults (Ctrl+Alt+D shows the desktop on some), else
    // one that reads well: M for mute, H for hang up.
    switch (command) {
    case CallCommand::ToggleMicrophone:
        return QLatin1StringView("CTRL+ALT+m");
    case CallCommand::ToggleCamera:
        return QLatin1StringView("CTRL+ALT+e");
    case CallCommand::LeaveCall:
        return QLatin1StringView("CTRL+ALT+h");
    }
    return {};
}

// An unknown part of the state (nullopt) falls back to the neutral "Toggle …" text. A known part
// names the action the command would take, so microphoneOn true gives "Mute microphone".
QString callCommandMenuText(CallCommand command, const CallMediaState &state)
{
    switch (command) {
    case CallCommand::ToggleMicrophone:
        if (!state.microphoneOn)
            return QStringLiteral("Toggle microphone");
        return *state.microphoneOn ? QStringLiteral("Mute microphone") : QStringLiteral("Unmute microphone");
    case CallCommand::ToggleCamera:
        if (!state.cameraOn)
            return QStringLiteral("Toggle camera");
        return *state.cameraOn ? QStringLiteral("Turn camera off") : QStringLiteral("Turn camera on");
    case CallCommand::LeaveCall:
        return QStringLiteral("Leave call");
    }
    return {};
}

// Each media part is appended only when known, so inCall with microphoneOn false and cameraOn
// unknown gives "In a call · microphone muted". Outside a call the state is not looked at.
QString callStateSummary(bool inCall, const CallMediaState &state)
{
    if (!inCall)
        return QStringLiteral("Not in a call");
    QString text = QStringLiteral("In a call");
    if (state.microphoneOn)
        text += *state.microphoneOn ? QStringLiteral(" \u00b7 microphone on")
                                    : QStringLiteral(" \u00b7 microphone muted");
    if (state.cameraOn)
        text += *state.cameraOn ? QStringLiteral(" \u00b7 camera on") : QStringLiteral(" \u00b7 camera off");
    return text;
}

} // namespace Tavlo
