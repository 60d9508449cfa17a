/*
 * Window-modal form that creates a calendar event through the calendar service and then shows the
 * Meet link it got back. create reads the form, turns on the busy state and passes a callback to
 * createEvent. That callback shows the error, or the created link and any notice, then asks the
 * service for the event window again and clears the busy state only when that fetch answers. Every
 * callback reaches the dialog through a QPointer, so a dialog closed meanwhile is skipped while
 * the service work still finishes. Create is enabled only while nothing is being created and the
 * title is not blank after trimming spaces and tabs.
 */
#include "gui/calendar/ScheduleMeetingDialog.h"

#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/app/Text.h"
#include "core/calendar/CalendarSidebarModel.h"
#include "core/calendar/GoogleCalendarService.h"
#include "gui/ui/TextStyles.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Tavlo {

namespace Model = CalendarSidebarModel;

ScheduleMeetingDialog::ScheduleMeetingDialog(MeetRouter &router, GoogleCalendarService &calendar,
                                             SettingsStore &settings, QWidget *parent)
    : QDialog(parent), m_router(router), m_calendar(calendar), m_settings(settings)
{
    setObjectName(QStringLiteral("scheduleMeetingDialog"));
    setWindowTitle(QStringLiteral("Schedule a meeting"));
    // Window modality blocks input to the parent window only, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(Width);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *formArea = new QWidget(this);
    auto *form = new QFormLayout(formArea);
    form->setContentsMargins(16, 16, 16, 8);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_title = new QLineEdit(QString::fromLatin1(Model::DefaultTitle), formArea);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    form->addRow(QStringLiteral("Title"), m_title);

    // The start is set once, at construction, to the current time plus the model's offset; it does
    // not move while the dialog stays open.
    m_start =
        new QDateTimeEdit(QDateTime::currentDateTime().addSecs(Model::DefaultStartOffsetSeconds), formArea);
    m_start->setObjectName(QStringLiteral("startField"));
    m_start->setAccessibleName(QStringLiteral("Starts"));
    m_start->setCalendarPopup(true);
    m_start->setDisplayFormat(QLocale().dateTimeFormat(QLocale::ShortFormat));
    form->addRow(QStringLiteral("Starts"), m_start);

    // Reads "Duration: 30 min"; the arrows step by five minutes.
    m_duration = new QSpinBox(formArea);
    m_duration->setObjectName(QStringLiteral("durationField"));
    m_duration->setAccessibleName(QStringLiteral("Duration in minutes"));
    // QSpinBox clamps both typed values and arrow steps to the model's range.
    m_duration->setRange(Model::MinimumDurationMinutes, Model::MaximumDurationMinutes);
    m_duration->setSingleStep(Model::DurationStepMinutes);
    m_duration->setValue(Model::DefaultDurationMinutes);
    m_duration->setPrefix(QStringLiteral("Duration: "));
    m_duration->setSuffix(QStringLiteral(" min"));
    form->addRow(m_duration);

    m_attendees = new QLineEdit(formArea);
    m_attendees->setObjectName(QStringLiteral("attendeesField"));
    m_attendees->setAccessibleName(QStringLiteral("Attendees (comma-separated emails)"));
    // The label sits on its own row above the field, and setBuddy ties the label to the field for
    // keyboard focus.
    auto *attendeesLabel = new QLabel(QStringLiteral("Attendees (comma-separated emails)"), formArea);
    attendeesLabel->setBuddy(m_attendees);
    form->addRow(attendeesLabel);
    form->addRow(m_attendees);

    m_wantMeetLink = new QCheckBox(QStringLiteral("Add a Google Meet link"), formArea);
    m_wantMeetLink->setObjectName(QStringLiteral("meetLinkToggle"));
    m_wantMeetLink->setAccessibleName(QStringLiteral("Add a Google Meet link"));
    m_wantMeetLink->setChecked(true);
    form->addRow(m_wantMeetLink);

    m_errorLabel = new QLabel(formArea);
    m_errorLabel->setObjectName(QStringLiteral("scheduleErrorLabel"));
    m_errorLabel->setAccessibleName(QStringLiteral("Error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyles::error(m_errorLabel);
    m_errorLabel->hide();
    form->addRow(m_errorLabel);

    m_createdRow = new QWidget(formArea);
    m_createdRow->setObjectName(QStringLiteral("createdRow"));
    auto *created = new QHBoxLayout(m_createdRow);
    created->setContentsMargins(0, 0, 0, 0);
    created->setSpacing(8);
    auto *createdCaption = new QLabel(QStringLiteral("Created:"), m_createdRow);
    TextStyles::caption(createdCaption);
    TextStyles::secondary(createdCaption);
    created->addWidget(createdCaption);
    m_createdLinkLabel = new QLabel(m_createdRow);
    m_createdLinkLabel->setObjectName(QStringLiteral("createdLink"));
    m_createdLinkLabel->setAccessibleName(QStringLiteral("Meet link"));
    m_createdLinkLabel->setTextFormat(Qt::RichText);
    // With rich text and browser interaction the link can be clicked. A click emits linkActivated,
    // and the handler below decides whether to open it.
    m_createdLinkLabel->setTextInteractionFlags(Qt::TextBrowserInteraction);
    TextStyles::caption(m_createdLinkLabel);
    // Opened in the default browser, like any link outside the meeting view.
    connect(m_createdLinkLabel, &QLabel::linkActivated, this, [](const QString &text) {
        const QUrl link(text);
        // Only http and https links are opened; any other scheme is ignored.
        if (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"))
            QDesktopServices::openUrl(link);
    });
    created->addWidget(m_createdLinkLabel, 1);
    auto *copy = new QPushButton(QStringLiteral("Copy"), m_createdRow);
    copy->setObjectName(QStringLiteral("copyLinkButton"));
    copy->setAccessibleName(QStringLiteral("Copy"));
    connect(copy, &QPushButton::clicked, this, [this] {
        // Before an event is created there is no link, and Copy does nothing.
        if (m_createdLink)
            QGuiApplication::clipboard()->setText(m_createdLink->toString(QUrl::FullyEncoded));
    });
    created->addWidget(copy);
    auto *join = new QPushButton(QStringLiteral("Join now"), m_createdRow);
    join->setObjectName(QStringLiteral("joinCreatedButton"));
    join->setAccessibleName(QStringLiteral("Join now"));
    connect(join, &QPushButton::clicked, this, [this] {
        // Without a link, Join only closes the dialog.
        if (m_createdLink)
            m_router.join(*m_createdLink);
        accept();
    });
    created->addWidget(join);
    m_createdRow->hide();
    form->addRow(m_createdRow);

    // Created, but without a link to show: Google failed to add one, or is
    // still adding it.
    m_noticeLabel = new QLabel(formArea);
    m_noticeLabel->setObjectName(QStringLiteral("conferenceNotice"));
    m_noticeLabel->setAccessibleName(QStringLiteral("Meet link"));
    m_noticeLabel->setWordWrap(true);
    m_noticeLabel->setTextFormat(Qt::PlainText);
    TextStyles::caption(m_noticeLabel);
    TextStyles::secondary(m_noticeLabel);
    m_noticeLabel->hide();
    form->addRow(m_noticeLabel);
    column->addWidget(formArea);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(cancel);
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("creatingIndicator"));
    m_busy->setAccessibleName(QStringLiteral("Creating"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedWidth(60);
    m_busy->setMaximumHeight(6);
    m_busy->hide();
    bar->addWidget(m_busy);
    m_createButton = new QPushButton(QStringLiteral("Create meeting"), this);
    m_createButton->setObjectName(QStringLiteral("createButton"));
    m_createButton->setAccessibleName(QStringLiteral("Create meeting"));
    m_createButton->setDefault(true);
    connect(m_createButton, &QPushButton::clicked, this, &ScheduleMeetingDialog::create);
    bar->addWidget(m_createButton);
    column->addLayout(bar);

    connect(m_title, &QLineEdit::textChanged, this, &ScheduleMeetingDialog::updateCreateEnabled);
    // Sets the initial state of the Create button from the default title.
    updateCreateEnabled();
}

ScheduleMeetingDialog::~ScheduleMeetingDialog() = default;

void ScheduleMeetingDialog::create()
{
    // Repeats the button's own rule, so a call while a creation runs or with a blank title starts
    // nothing.
    if (m_creating || Text::trimmedSpacesAndTabs(m_title->text()).isEmpty())
        return;
    setCreating(true);
    const QStringList attendees = Model::attendeesFromText(m_attendees->text());
    const QString title = Text::trimmedSpacesAndTabs(m_title->text());
    const QDateTime start = m_start->dateTime();
    // Minutes are widened to qint64 before multiplying. Example: 30 minutes gives 1800 seconds, so
    // a 10:00 start ends at 10:30.
    const QDateTime end = start.addSecs(qint64(m_duration->value()) * 60);

    // A creation still running when the dialog closes completes; only its
    // effect on the form is lost.
    QPointer<ScheduleMeetingDialog> self(this);
    // Raw pointers to the service and the settings: the callbacks assume both outlive the request.
    GoogleCalendarService *calendar = &m_calendar;
    SettingsStore *settings = &m_settings;
    m_calendar.createEvent(
        m_settings.defaultCalendarID(), m_settings.googleClientID(), title, start, end, attendees,
        m_wantMeetLink->isChecked(), [self, calendar, settings](const CalendarResult<CalendarEvent> &result) {
            // On failure the error is shown and the busy state ends at once; no new fetch is made.
            if (!result.ok()) {
                if (self) {
                    self->setErrorText(result.failure().description());
                    self->setCreating(false);
                }
                return;
            }
            if (self) {
                // The event may come back without a link; setCreatedLink then hides the created
                // row.
                self->setCreatedLink(result.value().meetLink);
                self->setNotice(conferenceNotice(result.value()));
                // Clears a message left by an earlier failed attempt.
                self->setErrorText(std::nullopt);
            }
            // The new event shows in the sidebar; a failure here is not shown.
            calendar->fetchEventWindow(settings->defaultCalendarID(), settings->googleClientID(),
                                       [self](const CalendarResult<CalendarEventList> &) {
                                           if (self)
                                               self->setCreating(false);
                                       });
        });
}

// creatingChanged is emitted on every call, even when the value does not change.
void ScheduleMeetingDialog::setCreating(bool creating)
{
    m_creating = creating;
    m_busy->setVisible(creating);
    updateCreateEnabled();
    Q_EMIT creatingChanged(creating);
}

void ScheduleMeetingDialog::setErrorText(const std::optional<QString> &text)
{
    m_errorText = text;
    m_errorLabel->setText(text.value_or(QString()));
    m_errorLabel->setVisible(text.has_value());
    // The width is fixed, so adjustSize only grows or shrinks the height to fit the rows now
    // shown.
    adjustSize();
}

void ScheduleMeetingDialog::setCreatedLink(const std::optional<QUrl> &link)
{
    m_createdLink = link;
    if (link) {
        const QString text = link->toString(QUrl::FullyEncoded);
        // Escaping both the href and the visible text keeps characters in the URL, such as an
        // ampersand in the query, from breaking the markup.
        m_createdLinkLabel->setText(QStringLiteral("<a href=\"") + text.toHtmlEscaped() +
                                    QStringLiteral("\">") + text.toHtmlEscaped() + QStringLiteral("</a>"));
    }
    // With no link the row is hidden; any earlier label text stays in it, unseen.
    m_createdRow->setVisible(link.has_value());
    adjustSize();
}

void ScheduleMeetingDialog::setNotice(const std::optional<QString> &notice)
{
    m_noticeLabel->setText(notice.value_or(QString()));
    m_noticeLabel->setVisible(notice.has_value());
    adjustSize();
}

void ScheduleMeetingDialog::updateCreateEnabled()
{
    // The same rule as the guard at the top of create: nothing is running and the trimmed title is
    // not empty.
    m_createButton->setEnabled(!m_creating && !Text::trimmedSpacesAndTabs(m_title->text()).isEmpty());
}

} // namespace Tavlo
