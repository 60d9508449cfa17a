#pragma once

#include "gui/settings/SettingsPage.h"
#include "gui/settings/SettingsServices.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace Tavlo {

// The Google Calendar client and sign-in, and which calendar Tavlo lists.
// Without a client in the credentials resource, the user enters one: the
// ID goes to the settings, the secret to the keyring and never back into a
// field.
class CalendarSettingsTab final : public SettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarSettingsTab)
    Q_PROPERTY(bool hasStoredSecret READ hasStoredSecret NOTIFY hasStoredSecretChanged)
    Q_PROPERTY(bool showSaved READ showSaved NOTIFY showSavedChanged)

public:
    CalendarSettingsTab(const SettingsServices &services, QWidget *parent = nullptr);

    // Whether the credentials resource supplied the client (then there are
    // no client fields).
    bool usesBundledClient() const { return m_bundledClient; }
    bool hasStoredSecret() const { return m_hasStoredSecret; }
    bool showSaved() const { return m_showSaved; }

    // Absent with a bundled client.
    QLineEdit *clientIdField() const { return m_clientId; }
    QLineEdit *clientSecretField() const { return m_clientSecret; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *savedLabel() const { return m_saved; }
    QLabel *storedSecretCaption() const { return m_storedSecret; }
    // Present with a bundled client.
    QLabel *statusValue() const { return m_status; }

    QPushButton *signOutButton() const { return m_signOut; }
    QPushButton *openCalendarButton() const { return m_openCalendar; }
    QLineEdit *calendarIdField() const { return m_calendarId; }

    // Stores the client ID and, when one was typed, the secret.
    void save();
    // Forgets what was typed and not saved, and the "Saved" mark.
    void discardTransientState();

Q_SIGNALS:
    void hasStoredSecretChanged();
    void showSavedChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setHasStoredSecret(bool stored);
    void setShowSaved(bool shown);
    void updateSignedIn();
    void updateSaveEnabled();

    SettingsServices m_services;
    bool m_bundledClient = false;
    bool m_hasStoredSecret = false;
    bool m_showSaved = false;

    QLineEdit *m_clientId = nullptr;
    QLineEdit *m_clientSecret = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_saved = nullptr;
    QLabel *m_storedSecret = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_signOut = nullptr;
    QPushButton *m_openCalendar = nullptr;
    QLineEdit *m_calendarId = nullptr;
};

} // namespace Tavlo
