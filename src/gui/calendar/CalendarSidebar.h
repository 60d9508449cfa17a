#pragma once

#include "core/calendar/CalendarSidebarModel.h"
#include "gui/calendar/ScheduleMeetingDialog.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace Tavlo {

class GoogleCalendarService;
class LoopbackSignIn;
class MeetRouter;
class SettingsStore;

// The meetings column beside the web view: not configured, signed out (with
// the browser sign-in), or signed in with the upcoming events and their
// "Join now" buttons; the bottom button schedules a meeting or starts one.
class CalendarSidebar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarSidebar)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    // The settings action's data while "Add OAuth client ID…" triggers it:
    // the settings page to open.
    static constexpr char CalendarSettingsPage[] = "calendar";

    static constexpr int MinimumWidth = 240;
    static constexpr int IdealWidth = 280;
    static constexpr int MaximumWidth = 340;

    CalendarSidebar(MeetRouter &router, GoogleCalendarService &calendar, SettingsStore &settings,
                    LoopbackSignIn &signIn, QAction *settingsAction, QWidget *parent = nullptr);
    ~CalendarSidebar() override;

    CalendarSidebarModel::Body body() const;
    bool isLoading() const { return m_loading; }
    // The open schedule dialog, if any.
    ScheduleMeetingDialog *scheduleDialog() const { return m_scheduleDialog; }

    // Lists the upcoming events with the settings as they are now.
    void refresh();

    QSize sizeHint() const override;

Q_SIGNALS:
    void loadingChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildNotConfigured();
    QWidget *buildSignedOut();
    QWidget *buildSignedIn();
    void setLoading(bool loading);
    void updateBody();
    void updateSignInState();
    void updateEvents();
    void updateError();
    void onBottomButton();
    void showSchedule();

    MeetRouter &m_router;
    GoogleCalendarService &m_calendar;
    SettingsStore &m_settings;
    LoopbackSignIn &m_signIn;
    QPointer<QAction> m_settingsAction;
    bool m_loading = false;
    // Set while shown before the keychain has said whether a refresh token
    // is stored: that answer, when it is yes, lists once.
    bool m_listWhenSignedInKnown = false;
    // The events the rows show.
    CalendarEventList m_shownEvents;
    bool m_rowsBuilt = false;

    QToolButton *m_refreshButton = nullptr;
    QWidget *m_notConfigured = nullptr;
    QLabel *m_notConfiguredText = nullptr;
    QPushButton *m_addClientButton = nullptr;
    QWidget *m_signedOut = nullptr;
    QPushButton *m_signInButton = nullptr;
    QWidget *m_waitingRow = nullptr;
    QPushButton *m_copySignInLink = nullptr;
    QWidget *m_signedIn = nullptr;
    QProgressBar *m_progress = nullptr;
    QScrollArea *m_eventScroll = nullptr;
    QWidget *m_eventList = nullptr;
    QVBoxLayout *m_eventRows = nullptr;
    QLabel *m_noEvents = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_bottomButton = nullptr;
    QPointer<ScheduleMeetingDialog> m_scheduleDialog;
};

} // namespace Tavlo
