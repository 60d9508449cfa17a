/*
 * Decides which body the meetings sidebar shows from the client ID and the sign-in state. It also
 * turns events and the attendee field into display text and address lists. Nothing here keeps
 * state.
 */
#include "core/calendar/CalendarSidebarModel.h"

#include "core/app/Text.h"

namespace Tavlo::CalendarSidebarModel {

Body body(const QString &clientID, bool isSignedIn)
{
    // A client ID of only spaces or tabs counts as none, and that decides the body whatever the
    // sign-in state.
    if (Text::trimmedSpacesAndTabs(clientID).isEmpty())
        return Body::NotConfigured;
    return isSignedIn ? Body::SignedIn : Body::SignedOut;
}

QString notConfiguredText(bool resourceHasClientID)
{
    if (resourceHasClientID)
        return QStringLiteral("Calendar is built in \u2014 sign in once with your Google account and your "
                              "upcoming meetings appear here.");
    return QStringLiteral(
        "This build needs a Google OAuth client before it can list meetings (Settings \u2192 "
        "Calendar). Until then, use the embedded Calendar week view.");
}

bool offersAddClientID(bool resourceHasClientID)
{
    // A build that carries its own client leaves nothing for the user to add.
    return !resourceHasClientID;
}

BottomButton bottomButton(bool isSignedIn)
{
    if (isSignedIn)
        return {QStringLiteral("Schedule"), QStringLiteral("Schedule a meeting with a Meet link"), true};
    return {QStringLiteral("New meeting"), QStringLiteral("Start an instant meeting"), false};
}

std::optional<QString> eventNote(const CalendarEvent &event)
{
    // Declined is checked first, so a declined out-of-office entry reads "Declined".
    if (event.declined)
        return QStringLiteral("Declined");
    if (event.eventType == QLatin1String("outOfOffice"))
        return QStringLiteral("Out of office");
    if (event.eventType == QLatin1String("focusTime"))
        return QStringLiteral("Focus time");
    if (event.eventType == QLatin1String("workingLocation"))
        return QStringLiteral("Working location");
    if (event.eventType == QLatin1String("birthday"))
        return QStringLiteral("Birthday");
    return std::nullopt;
}

QStringList attendeesFromText(const QString &text)
{
    QStringList attendees;
    // Empty pieces from ",," or a trailing comma are dropped here; a piece of only spaces is
    // dropped later by the "@" test.
    const QStringList pieces = text.split(u',', Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString address = Text::trimmedSpacesAndTabs(piece);
        if (address.contains(u'@'))
            attendees.append(address);
    }
    return attendees;
}

} // namespace Tavlo::CalendarSidebarModel
