/*
 * Builds the Permissions page: a badge row per permission kind, buttons that open the desktop's
 * privacy pages, a button to forget Meet's remembered camera and microphone answers, Ask again for
 * screen recording, and a button to re-run onboarding. refresh asks the permission service to
 * re-read, then redrawPermissions updates badges, button visibility and the media caption, and
 * m_tick is bumped. refresh runs on construction, on each show, when the application becomes
 * active while the page is visible, and after Ask again or Show welcome; the service's changed
 * signal only redraws.
 */
#include "gui/settings/PermissionsSettingsTab.h"

#include "core/app/SettingsStore.h"
#include "gui/permissions/PermissionBadge.h"
#include "gui/platform/MediaPermissionService.h"
#include "gui/style/FormStyle.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavlo {

PermissionsSettingsTab::PermissionsSettingsTab(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent), m_services(services)
{
    QVBoxLayout *media = nullptr;
    FormStyle::section(QStringLiteral("Camera & microphone"), column(), &media);
    addRow(PermissionKind::Camera, media);
    addRow(PermissionKind::Microphone, media);
    // Its words depend on whether the buttons below are there.
    m_mediaCaption = FormStyle::caption(Permissions::settingsMediaCaption(false));
    // Starts with the wording for no buttons; redrawPermissions replaces it once it knows whether
    // any media page can be opened.
    m_mediaCaption->setObjectName(QStringLiteral("mediaCaption"));
    media->addWidget(m_mediaCaption);
    auto *mediaButtons = new QHBoxLayout;
    addOpenSettings(PermissionKind::Camera, QStringLiteral("Open Camera settings"), mediaButtons);
    addOpenSettings(PermissionKind::Microphone, QStringLiteral("Open Microphone settings"), mediaButtons);
    mediaButtons->addStretch(1);
    media->addLayout(mediaButtons);
    addForgetMeetAnswers(media);

    QVBoxLayout *screen = nullptr;
    FormStyle::section(QStringLiteral("Screen sharing"), column(), &screen);
    addRow(PermissionKind::ScreenRecording, screen);
    screen->addWidget(
        FormStyle::caption(QStringLiteral("Only needed the moment you share your screen in Meet. If "
                                          "it's off, Meet shows a permission error until you enable "
                                          "it.")));
    auto *screenButtons = new QHBoxLayout;
    m_askAgain = new QPushButton(QStringLiteral("Ask again"));
    m_askAgain->setAccessibleName(m_askAgain->text());
    screenButtons->addWidget(m_askAgain);
    addOpenSettings(PermissionKind::ScreenRecording, QStringLiteral("Open Screen Recording settings"),
                    screenButtons);
    screenButtons->addStretch(1);
    screen->addLayout(screenButtons);
    // What "Ask again" did, also when there was nothing to ask.
    m_askNote = FormStyle::caption(QString());
    m_askNote->setObjectName(QStringLiteral("askAgainNote"));
    m_askNote->setAccessibleName(QStringLiteral("Screen sharing status"));
    m_askNote->hide();
    screen->addWidget(m_askNote);
    connect(m_askAgain, &QPushButton::clicked, this, [this] {
        // Asks first and reads the status right after, so the note describes what the request
        // left; refresh then updates the badges.
        m_services.permissions.requestScreenRecording();
        const QString note =
            Permissions::screenRecordingAskNote(m_services.permissions.screenRecordingStatus());
        m_askNote->setText(note);
        m_askNote->setAccessibleDescription(note);
        // Once shown, the note stays visible and is only rewritten by later clicks.
        m_askNote->show();
        refresh();
    });

    QVBoxLayout *rerun = nullptr;
    FormStyle::section(QStringLiteral("Re-run first launch"), column(), &rerun);
    m_showWelcome = new QPushButton(QStringLiteral("Show welcome setup again"));
    m_showWelcome->setAccessibleName(m_showWelcome->text());
    auto *rerunRow = new QHBoxLayout;
    rerunRow->addWidget(m_showWelcome);
    rerunRow->addStretch(1);
    rerun->addLayout(rerunRow);
    rerun->addWidget(
        FormStyle::caption(QStringLiteral("Re-opens the permission walkthrough. Your answers are kept "
                                          "\u2014 nothing is re-prompted unless a permission was never "
                                          "decided.")));
    connect(m_showWelcome, &QPushButton::clicked, this, [this] {
        // Only clears the onboarding-completed setting and refreshes this page; nothing here opens
        // a window.
        m_services.settings.setOnboardingCompleted(false);
        refresh();
    });
    finishColumn();

    // Returning from the desktop's settings makes the application active, which is when an answer
    // given there can first be read.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A closed window reads again when it is shown.
        if (state == Qt::ApplicationActive && isVisible())
            refresh();
    });
    connect(&m_services.permissions, &MediaPermissionService::changed, this,
            &PermissionsSettingsTab::redrawPermissions);
    refresh();
}

// Records the badge by kind; redrawPermissions looks badges up by kind and dereferences them, so
// every kind it iterates must have a row added here.
void PermissionsSettingsTab::addRow(PermissionKind kind, QVBoxLayout *into)
{
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(Permissions::title(kind));
    title->setAccessibleName(Permissions::title(kind));
    auto *badge = new PermissionBadge;
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(badge);
    into->addLayout(row);
    m_badges.insert(kind, badge);
}

void PermissionsSettingsTab::addForgetMeetAnswers(QVBoxLayout *into)
{
    // The engine keeps its own grant for as long as Tavlo runs (for the
    // meeting page, or the whole profile on older engines) and nothing
    // takes it back, so forgetting takes full effect at the next start.
    into->addWidget(FormStyle::caption(
        QStringLiteral("Tavlo remembers that you allowed Meet the camera and microphone, so Meet does not "
                       "ask again at every start. After forgetting, Meet asks again from the next time "
                       "Tavlo starts.")));
    m_forgetMeetAnswers = new QPushButton(QStringLiteral("Forget camera and microphone answers"));
    m_forgetMeetAnswers->setObjectName(QStringLiteral("forgetMeetAnswers"));
    m_forgetMeetAnswers->setAccessibleName(m_forgetMeetAnswers->text());
    auto *row = new QHBoxLayout;
    row->addWidget(m_forgetMeetAnswers);
    row->addStretch(1);
    into->addLayout(row);
    SettingsStore &settings = m_services.settings;
    // Enabled only while at least one answer is remembered, re-checked on either setting's change
    // signal; with neither, there is nothing to forget.
    const auto follow = [this, &settings] {
        m_forgetMeetAnswers->setEnabled(settings.meetCameraAllowed() || settings.meetMicrophoneAllowed());
    };
    follow();
    connect(&settings, &SettingsStore::meetCameraAllowedChanged, this, follow);
    connect(&settings, &SettingsStore::meetMicrophoneAllowedChanged, this, follow);
    // Clears both answers; each change signal re-runs follow, which then disables the button.
    connect(m_forgetMeetAnswers, &QPushButton::clicked, this, [&settings] {
        settings.setMeetCameraAllowed(false);
        settings.setMeetMicrophoneAllowed(false);
    });
}

// Records the button by kind so redrawPermissions can hide it; the anchor is computed once and
// captured by value.
QPushButton *PermissionsSettingsTab::addOpenSettings(PermissionKind kind, const QString &label,
                                                     QHBoxLayout *into)
{
    auto *button = new QPushButton(label);
    button->setAccessibleName(label);
    into->addWidget(button);
    m_openSettings.insert(kind, button);
    const QString anchor = Permissions::privacyAnchor(kind);
    // Opening the desktop's settings changes nothing here until Tavlo
    // becomes active again.
    connect(button, &QPushButton::clicked, this,
            [this, anchor] { m_services.permissions.openPrivacySettings(anchor); });
    return button;
}

// Re-reads on every show, since a permission may have changed while the page was hidden.
void PermissionsSettingsTab::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    refresh();
}

void PermissionsSettingsTab::refresh()
{
    m_services.permissions.refresh();
    redrawPermissions();
    // m_tick counts refreshes, and tickChanged is emitted after each one, including the one in the
    // constructor.
    ++m_tick;
    Q_EMIT tickChanged();
}

// Does not ask the service to re-read; it draws whatever the service last reported.
void PermissionsSettingsTab::redrawPermissions()
{
    MediaPermissionService &permissions = m_services.permissions;
    bool mediaPages = false;
    // Screen recording does not count toward mediaPages, because the media caption only speaks of
    // the camera and microphone buttons.
    for (PermissionKind kind : Permissions::AllKinds) {
        m_badges.value(kind)->setBadge(permissions.settingsBadge(kind));
        // A desktop without a page for it gets no button that does nothing.
        const bool page = permissions.canOpenPrivacySettings(Permissions::privacyAnchor(kind));
        m_openSettings.value(kind)->setVisible(page);
        if (kind != PermissionKind::ScreenRecording)
            mediaPages = mediaPages || page;
    }
    const QString caption = Permissions::settingsMediaCaption(mediaPages);
    m_mediaCaption->setText(caption);
    m_mediaCaption->setAccessibleName(caption);
}

} // namespace Tavlo
