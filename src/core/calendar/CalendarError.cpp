#include "core/calendar/CalendarError.h"

namespace Tavlo {

QString CalendarError::description() const
{
    switch (m_case) {
    case Case::Http:
        // Concatenated, not arg()-formatted: the body text may hold "%1".
        return QStringLiteral("Google Calendar request failed (") + QString::number(m_statusCode) +
               QStringLiteral("): ") + m_bodyText;
    case Case::MissingClientID:
        return QStringLiteral("Add a Google OAuth client ID in Settings first.");
    case Case::NotSignedIn:
        return QStringLiteral("Not signed in to Google Calendar.");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace Tavlo
