#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace Tavlo {

// What the user can do to the call in Tavlo's meeting view from anywhere on
// the desktop: a second launch's command line, a global shortcut, the tray,
// the main window's menu.
enum class CallCommand
{
    ToggleMicrophone,
    ToggleCamera,
    LeaveCall,
};

inline size_t qHash(CallCommand command, size_t seed = 0) noexcept
{
    return ::qHash(int(command), seed);
}

inline constexpr std::array<CallCommand, 3> AllCallCommands{
    CallCommand::ToggleMicrophone, CallCommand::ToggleCamera, CallCommand::LeaveCall};

// "toggle-microphone", "toggle-camera", "leave-call": the name on the
// command line (after "--"), over the single-instance socket and as the
// global shortcut's id.
QLatin1StringView callCommandId(CallCommand command);
std::optional<CallCommand> callCommandFromId(QStringView id);
// "--toggle-microphone" and so on.
QString callCommandFlag(CallCommand command);
// What the desktop's shortcut settings show: "Toggle microphone in a call"…
QString callCommandDescription(CallCommand command);
// The trigger asked for when the shortcut is first bound, in the shortcuts
// portal's own form ("CTRL+ALT+m").
QLatin1StringView callCommandPreferredTrigger(CallCommand command);

// What the page's controls show. Unknown until the page was read.
struct CallMediaState
{
    std::optional<bool> microphoneOn;
    std::optional<bool> cameraOn;
    friend bool operator==(const CallMediaState &, const CallMediaState &) = default;
};

// The texts the commands show in menus, from the current state: "Mute
// microphone" while it is on, "Unmute microphone" while it is off…
QString callCommandMenuText(CallCommand command, const CallMediaState &state);
// One line for the tray's tooltip and popup: "In a call · microphone muted ·
// camera on"; "Not in a call" outside one.
QString callStateSummary(bool inCall, const CallMediaState &state);

// The short notice a command gets outside a call.
inline constexpr char NoCallNoticeSummary[] = "No call in progress";
inline constexpr char NoCallNoticeBody[] =
    "Tavlo changes the microphone, the camera or the call only while a call is running.";

// Exit statuses of a launch that hands a call command to the running Tavlo.
inline constexpr int CallCommandExitDone = 0;
inline constexpr int CallCommandExitNoCall = 6;
inline constexpr int CallCommandExitNotRunning = 7;

} // namespace Tavlo
