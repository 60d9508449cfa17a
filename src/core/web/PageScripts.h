#pragma once

#include "core/app/CallCommand.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace Tavlo::Web::PageScripts {

// Every script Tavlo evaluates in the Meet and Calendar pages. Each is one
// self-contained expression whose value is a short result text; the texts
// are built once.

// The id of the style element that carries the dark style.
inline constexpr char DarkStyleElementId[] = "tavlo-dark-mode";

// The dark style: the page inverted and hue-rotated, media turned back.
const QString &darkStyleText();

// "skip-host", "already", "no-body" or "applied".
const QString &darkModeInjectScript();
// "removed" or "absent".
const QString &darkModeRemoveScript();
// "absent", "dismissed" or "present-no-button".
const QString &bannerDismissScript();
// Watches the page for the banner while `on`: the dismissal runs once now
// and again after the page's content changes (at most once a second), in the
// page itself, so nothing in Tavlo polls for it. Installed once per
// document; evaluating it with `on` false stops the watch. "off" or the
// dismissal's result.
QString bannerWatchScript(bool on);
// "in-call" or the empty text.
const QString &inCallProbeScript();
// "muted" or "already-muted-or-absent".
const QString &muteScript();
// "camera-off" or "already-off-or-absent".
const QString &cameraOffScript();

// Reads Meet's microphone and camera controls: "microphone=on|off|unknown
// camera=on|off|unknown". Meet labels each control with what pressing it
// does ("Turn off microphone" while it is on).
const QString &callControlsStateScript();
// Clicks Meet's "Leave call" control: "left" or "absent".
const QString &leaveCallScript();

// The result of callControlsStateScript, or nothing for any other value.
std::optional<CallMediaState> parseCallControlsState(const QVariant &result);

// The scripts run at call start, joined with "; "; the literal '' when
// neither is asked for (callers check the flags and do not evaluate it).
QString joinPrefsScript(bool mute, bool cameraOff);

// The result texts the call monitor acts on.
inline constexpr char InCallResult[] = "in-call";

} // namespace Tavlo::Web::PageScripts
