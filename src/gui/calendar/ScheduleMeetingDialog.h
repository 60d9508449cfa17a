#pragma once

#include <QDateTime>
#include <QDialog>
#include <QUrl>

#include <optional>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

namespace Tavlo {

class GoogleCalendarService;
class MeetRouter;
class SettingsStore;

// Creates a scheduled meeting, with a Meet link when asked. It stays open
// after creating so the link can be copied or joined; Cancel discards it.
class ScheduleMeetingDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScheduleMeetingDialog)

public:
    static constexpr int Width = 440;

    ScheduleMeetingDialog(MeetRouter &router, GoogleCalendarService &calendar, SettingsStore &settings,
                          QWidget *parent = nullptr);
    ~ScheduleMeetingDialog() override;

    bool isCreating() const { return m_creating; }
    std::optional<QUrl> createdLink() const { return m_createdLink; }
    std::optional<QString> errorText() const { return m_errorText; }

    // Creates the event from the form, then lists the upcoming events again.
    void create();

Q_SIGNALS:
    // Creating finished (successfully or not) and the form is usable again.
    void creatingChanged(bool creating);

private:
    void setCreating(bool creating);
    void setErrorText(const std::optional<QString> &text);
    void setCreatedLink(const std::optional<QUrl> &link);
    void setNotice(const std::optional<QString> &notice);
    void updateCreateEnabled();

    MeetRouter &m_router;
    GoogleCalendarService &m_calendar;
    SettingsStore &m_settings;

    bool m_creating = false;
    std::optional<QUrl> m_createdLink;
    std::optional<QString> m_errorText;

    QLineEdit *m_title = nullptr;
    QDateTimeEdit *m_start = nullptr;
    QSpinBox *m_duration = nullptr;
    QLineEdit *m_attendees = nullptr;
    QCheckBox *m_wantMeetLink = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_createdRow = nullptr;
    QLabel *m_createdLinkLabel = nullptr;
    QLabel *m_noticeLabel = nullptr;
    QProgressBar *m_busy = nullptr;
    QPushButton *m_createButton = nullptr;
};

} // namespace Tavlo
