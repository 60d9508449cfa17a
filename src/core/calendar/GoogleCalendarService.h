#pragma once

#include "core/calendar/CalendarEvent.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Tavlo {

// The calendar integration: sign-in, tokens, event listing and meeting
// creation. One shared instance, used on the GUI thread.
class GoogleCalendarService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleCalendarService)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(Tavlo::CalendarEventList upcomingEvents READ upcomingEvents NOTIFY upcomingEventsChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    // Finishes with nothing on success, or with the error's description.
    using Completion = std::function<void(const std::optional<QString> &errorDescription)>;

    explicit GoogleCalendarService(QObject *parent = nullptr);
    ~GoogleCalendarService() override;

    static GoogleCalendarService &instance();

    bool isSignedIn() const { return m_isSignedIn; }
    CalendarEventList upcomingEvents() const { return m_upcomingEvents; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setLastError(const std::optional<QString> &error);

    // The event list the reminder self-test puts in place of upcomingEvents
    // while it runs; not observable.
    const std::optional<CalendarEventList> &upcomingTextOverrideForTest() const { return m_upcomingOverride; }
    void setUpcomingTextOverrideForTest(std::optional<CalendarEventList> events)
    {
        m_upcomingOverride = std::move(events);
    }

    // The authorization code when the URL is the loopback redirect of the
    // sign-in in progress.
    std::optional<QString> codeFromRedirect(const QUrl &url) const;

    // Exchanges an authorization code for tokens; calls done on the GUI thread.
    void exchangeCode(const QString &code, const QString &clientID, Completion done);

Q_SIGNALS:
    void isSignedInChanged();
    void upcomingEventsChanged();
    void lastErrorChanged();

protected:
    void setUpcomingEvents(CalendarEventList events);

private:
    bool m_isSignedIn = false;
    CalendarEventList m_upcomingEvents;
    std::optional<CalendarEventList> m_upcomingOverride;
    std::optional<QString> m_lastError;
};

} // namespace Tavlo
