/*
 * Turns a calendar error's case into the sentence shown to the user, adding the HTTP status and
 * response body for failed requests.
 */
#include "core/calendar/CalendarError.h"

namespace Tavlo {

QString CalendarError::description() const
{
    // Each case returns fixed text except Http, which carries this request's data, e.g. status 403
    // gives "Google Calendar request failed (403): " followed by the body.
    switch (m_case) {
    case Case::Http:
        // Concatenated, not arg()-formatted: the body text may hold "%1".
        return QStringLiteral("Google Calendar request failed (") + QString::number(m_statusCode) +
               QStringLiteral("): ") + m_bodyText;
    case Case::MissingClientID:
        return QStringLiteral("Add a Google OAuth client ID in Settings first.");
    case Case::NotSignedIn:
        return QStringLiteral("Not signed in to Google Calendar.");
    case Case::SignInExpired:
        return QStringLiteral("Your Google sign-in has expired \u2014 sign in again.");
    case Case::MissingClientSecret:
        return QStringLiteral("Google sign-in needs the OAuth client secret that belongs to this client ID. "
                              "Add it in Settings \u2192 Calendar.");
    case Case::ReadAccessNotGranted:
        return QStringLiteral("Google did not give Tavlo access to your calendar's events. Sign in again and "
                              "allow Tavlo to see your events.");
    case Case::WriteAccessNotGranted:
        return QStringLiteral("Google did not give Tavlo permission to create events. To schedule meetings, "
                              "sign in again and allow Tavlo to create events.");
    }
    // Reached only if m_case holds a value no case above matches; the empty return gives the
    // function a value on every path.
    Q_UNREACHABLE();
    return {};
}

} // namespace Tavlo
