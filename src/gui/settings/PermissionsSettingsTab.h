#pragma once

#include "core/permissions/MediaPermissions.h"
#include "gui/settings/SettingsPage.h"
#include "gui/settings/SettingsServices.h"

#include <QHash>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Tavlo {

class PermissionBadge;

// What the desktop currently allows for the camera, the microphone and
// screen recording. The desktop is asked again when the tab comes on
// screen, whenever Tavlo becomes active (the user comes back from the
// desktop's settings that way), after "Ask again" and after "Show welcome
// setup again"; there is no timer. The badges show the permission
// service's answers at once, and again when its reading changes them.
class PermissionsSettingsTab final : public SettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionsSettingsTab)
    Q_PROPERTY(int tick READ tick NOTIFY tickChanged)

public:
    PermissionsSettingsTab(const SettingsServices &services, QWidget *parent = nullptr);

    // How many times the tab has asked for the permissions again.
    int tick() const { return m_tick; }

    PermissionBadge *badge(PermissionKind kind) const { return m_badges.value(kind); }
    QPushButton *openSettingsButton(PermissionKind kind) const { return m_openSettings.value(kind); }
    QPushButton *askAgainButton() const { return m_askAgain; }
    QPushButton *showWelcomeButton() const { return m_showWelcome; }
    QLabel *mediaCaption() const { return m_mediaCaption; }
    // Clears Tavlo's record of the camera and microphone answers given to
    // Meet; enabled while there is one.
    QPushButton *forgetMeetAnswersButton() const { return m_forgetMeetAnswers; }
    // What the last "Ask again" did; hidden until it is pressed.
    QLabel *askAgainNote() const { return m_askNote; }

    // Asks for every permission again and shows the answers at hand.
    void refresh();

Q_SIGNALS:
    void tickChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The badges, buttons and caption from the service's answers.
    void redrawPermissions();
    void addRow(PermissionKind kind, QVBoxLayout *into);
    void addForgetMeetAnswers(QVBoxLayout *into);
    QPushButton *addOpenSettings(PermissionKind kind, const QString &label, QHBoxLayout *into);

    SettingsServices m_services;
    int m_tick = 0;
    QHash<PermissionKind, PermissionBadge *> m_badges;
    QHash<PermissionKind, QPushButton *> m_openSettings;
    QPushButton *m_askAgain = nullptr;
    QLabel *m_askNote = nullptr;
    QLabel *m_mediaCaption = nullptr;
    QPushButton *m_forgetMeetAnswers = nullptr;
    QPushButton *m_showWelcome = nullptr;
};

} // namespace Tavlo
