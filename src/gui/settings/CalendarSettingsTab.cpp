/*
 * Builds and runs the Calendar settings page. The constructor checks once whether the credentials
 * resource holds a client ID: with one, the page shows a sign-in status row; without one, it shows
 * client ID and secret fields and a Save button. showEvent reloads the ID from the settings and
 * asks the keychain whether a secret is stored; save writes the trimmed ID to the settings and any
 * typed secret to the keychain. Sign out, the Calendar shortcut and the calendar ID field exist in
 * both modes.
 */
#include "gui/settings/CalendarSettingsTab.h"

#include "core/app/CredentialsResource.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/app/Text.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/keychain/KeychainStore.h"
#include "core/settings/SettingsPresentation.h"
#include "gui/style/FormStyle.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavlo {
namespace {

// One QString built on first use from the keychain's account name and returned by reference, so
// every keychain call here uses the same account.
const QString &secretAccount()
{
    static const QString account = QString::fromLatin1(KeychainStore::ClientSecretAccount);
    return account;
}

} // namespace

CalendarSettingsTab::CalendarSettingsTab(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent), m_services(services)
{
    // Decided once: every later method checks m_bundledClient, and the client-field pointers stay
    // null when it is true, so the branch below and those checks must agree.
    m_bundledClient =
        CredentialsResource::resourceCredential(QLatin1String(CredentialsResource::ClientIdKey)).has_value();

    QVBoxLayout *google = nullptr;
    FormStyle::section(QStringLiteral("Google Calendar"), column(), &google);
    if (m_bundledClient) {
        auto *form = new QFormLayout;
        m_status = new QLabel;
        m_status->setTextFormat(Qt::PlainText);
        form->addRow(QStringLiteral("Status"), m_status);
        google->addLayout(form);
        google->addWidget(FormStyle::caption(
            QStringLiteral("Tavlo ships with its own Google client, so calendar listing and scheduling work "
                           "after you sign in "
                           "with your Google account \u2014 no client ID or secret to enter.")));
    } else {
        google->addWidget(FormStyle::caption(QStringLiteral(
            "This build has no bundled Google client. Paste your own desktop OAuth client (Console "
            "\u2192 Credentials \u2192 OAuth client ID \u2192 Desktop app) \u2014 the secret is "
            "stored in your keyring by Tavlo itself.")));
        m_clientId = new QLineEdit;
        m_clientId->setPlaceholderText(SettingsPresentation::clientIdPlaceholder());
        m_clientId->setAccessibleName(QStringLiteral("OAuth client ID"));
        m_clientId->setClearButtonEnabled(false);
        google->addWidget(m_clientId);

        m_clientSecret = new QLineEdit;
        m_clientSecret->setEchoMode(QLineEdit::Password);
        m_clientSecret->setPlaceholderText(SettingsPresentation::clientSecretPlaceholder());
        m_clientSecret->setAccessibleName(QStringLiteral("OAuth client secret"));
        google->addWidget(m_clientSecret);

        // Hidden until setHasStoredSecret(true); the secret itself is never read back into
        // m_clientSecret.
        m_storedSecret = FormStyle::caption(
            QStringLiteral("A secret is already in your keyring. Leave empty to keep it; type to replace."));
        m_storedSecret->setVisible(false);
        google->addWidget(m_storedSecret);

        auto *saveRow = new QHBoxLayout;
        m_save = new QPushButton(QStringLiteral("Save"));
        m_save->setAccessibleName(QStringLiteral("Save"));
        m_saved = FormStyle::caption(QStringLiteral("Saved"));
        m_saved->setWordWrap(false);
        m_saved->setVisible(false);
        saveRow->addWidget(m_save);
        saveRow->addWidget(m_saved);
        saveRow->addStretch(1);
        google->addLayout(saveRow);

        // Save is enabled only while the trimmed client ID is non-empty; the secret field has no
        // effect on it, so an ID can be saved while keeping a secret already stored.
        connect(m_clientId, &QLineEdit::textChanged, this, &CalendarSettingsTab::updateSaveEnabled);
        connect(m_save, &QPushButton::clicked, this, &CalendarSettingsTab::save);
        updateSaveEnabled();
    }

    auto *buttons = new QHBoxLayout;
    m_signOut = new QPushButton(QStringLiteral("Sign out"));
    m_signOut->setAccessibleName(QStringLiteral("Sign out"));
    m_openCalendar = new QPushButton(QStringLiteral("Open Calendar week in Tavlo"));
    m_openCalendar->setAccessibleName(QStringLiteral("Open Calendar week in Tavlo"));
    buttons->addWidget(m_signOut);
    buttons->addWidget(m_openCalendar);
    buttons->addStretch(1);
    google->addLayout(buttons);
    connect(m_signOut, &QPushButton::clicked, this, [this] { m_services.calendar.signOut(); });
    connect(m_openCalendar, &QPushButton::clicked, this, [this] {
        // Points the router at the calendar first, then brings up the main window only if the
        // services supply a function for it.
        m_services.router.setDestination(Destination::calendar());
        if (m_services.showMainWindow)
            m_services.showMainWindow();
    });
    connect(&m_services.calendar, &GoogleCalendarService::isSignedInChanged, this,
            &CalendarSettingsTab::updateSignedIn);
    // Read now and again on each isSignedInChanged; Sign out is hidden while signed out.
    updateSignedIn();

    QVBoxLayout *which = nullptr;
    FormStyle::section(QStringLiteral("Which calendar"), column(), &which);
    auto *form = new QFormLayout;
    m_calendarId = new QLineEdit(m_services.settings.defaultCalendarID());
    m_calendarId->setAccessibleName(QStringLiteral("Calendar ID"));
    form->addRow(QStringLiteral("Calendar ID"), m_calendarId);
    which->addLayout(form);
    which->addWidget(FormStyle::caption(QStringLiteral(
        "\"primary\" is your main calendar; use a calendar ID from Google Calendar settings for others.")));
    // textEdited fires only for the user's edits, not for setText, so the store-to-field update
    // below does not write the value back to the settings.
    connect(m_calendarId, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_services.settings.setDefaultCalendarID(text); });
    connect(&m_services.settings, &SettingsStore::defaultCalendarIDChanged, this, [this] {
        // Only a change from elsewhere; rewriting the field under the
        // user's cursor would move it.
        if (m_calendarId->text() != m_services.settings.defaultCalendarID())
            m_calendarId->setText(m_services.settings.defaultCalendarID());
    });

    finishColumn();
}

// Runs each time the page is shown, so the ID field shows the stored setting again and any unsaved
// ID text is replaced.
void CalendarSettingsTab::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    if (m_bundledClient)
        return;
    m_clientId->setText(m_services.settings.googleClientID());
    // A cached answer is used at once; otherwise the keychain is asked asynchronously and the
    // caption keeps its current state until the callback runs.
    if (m_services.keychain.isCached(secretAccount())) {
        setHasStoredSecret(true);
        return;
    }
    // A secret saved while the question was on its way is in the cache.
    m_services.keychain.exists(secretAccount(), this, [this](bool stored) {
        setHasStoredSecret(stored || m_services.keychain.isCached(secretAccount()));
    });
}

void CalendarSettingsTab::save()
{
    if (m_bundledClient)
        return;
    // Spaces and tabs are trimmed before storing; save can also be called directly, so an empty ID
    // is stored as empty.
    m_services.settings.setGoogleClientID(Text::trimmedSpacesAndTabs(m_clientId->text()));
    const QString secret = Text::trimmedSpacesAndTabs(m_clientSecret->text());
    // An empty secret field means keep the stored secret: the keychain is written only when
    // something was typed.
    if (!secret.isEmpty()) {
        m_services.keychain.set(secret, secretAccount());
        setHasStoredSecret(true);
        // setText also drops the undo history, so the secret cannot come back.
        m_clientSecret->setText(QString());
    }
    setShowSaved(true);
}

void CalendarSettingsTab::discardTransientState()
{
    if (m_bundledClient)
        return;
    // Only the secret and the Saved mark are dropped here; the ID field is reloaded by the next
    // showEvent.
    m_clientSecret->setText(QString());
    setShowSaved(false);
}

// Updates the flag and, where the caption exists, its visibility, and emits the notify signal even
// when the value did not change.
void CalendarSettingsTab::setHasStoredSecret(bool stored)
{
    m_hasStoredSecret = stored;
    if (m_storedSecret)
        m_storedSecret->setVisible(stored);
    Q_EMIT hasStoredSecretChanged();
}

void CalendarSettingsTab::setShowSaved(bool shown)
{
    m_showSaved = shown;
    if (m_saved)
        m_saved->setVisible(shown);
    Q_EMIT showSavedChanged();
}

void CalendarSettingsTab::updateSignedIn()
{
    const bool signedIn = m_services.calendar.isSignedIn();
    m_signOut->setVisible(signedIn);
    if (m_status)
        m_status->setText(SettingsPresentation::signInStatusText(signedIn));
}

void CalendarSettingsTab::updateSaveEnabled()
{
    m_save->setEnabled(!Text::trimmedSpacesAndTabs(m_clientId->text()).isEmpty());
}

} // namespace Tavlo
