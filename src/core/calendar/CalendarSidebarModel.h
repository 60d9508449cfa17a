#pragma once

#include "core/calendar/CalendarEvent.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Tavlo::CalendarSidebarModel {

// The meetings sidebar shows exactly one of these bodies.
enum class Body
{
    NotConfigured, // no OAuth client ID
    SignedOut,
    SignedIn,
};

Body body(const QString &clientID, bool isSignedIn);

// The not-configured body's explanation, which depends on whether the build
// carries a client of its own (then there is nothing for the user to add).
QString notConfiguredText(bool resourceHasClientID);
// Whether the not-configured body offers "Add OAuth client ID…".
bool offersAddClientID(bool resourceHasClientID);

// The bottom button: "Schedule" opens the schedule dialog while signed in,
// otherwise "New meeting" starts an instant meeting.
struct BottomButton
{
    QString title;
    QString help;
    bool schedules = false;
};
BottomButton bottomButton(bool isSignedIn);

// A word under an event's time when it is not a meeting the user will
// attend: "Declined", or the kind of entry ("Out of office", "Focus time",
// "Working location", "Birthday"). Such events are listed but never remind.
std::optional<QString> eventNote(const CalendarEvent &event);

// The schedule dialog's attendee list: the comma-separated pieces that
// contain "@", trimmed of spaces and tabs, in order. No other address check.
QStringList attendeesFromText(const QString &text);

// The schedule dialog's "Duration: 30 min" stepper.
inline constexpr int MinimumDurationMinutes = 5;
inline constexpr int MaximumDurationMinutes = 480;
inline constexpr int DurationStepMinutes = 5;
inline constexpr int DefaultDurationMinutes = 30;
inline constexpr int DefaultStartOffsetSeconds = 3600;
inline constexpr char DefaultTitle[] = "Team sync";

// Listing size the sidebar asks for.
inline constexpr int MaximumListedEvents = 20;

} // namespace Tavlo::CalendarSidebarModel
