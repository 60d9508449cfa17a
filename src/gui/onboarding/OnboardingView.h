#pragma once

#include "core/companion/BrowserCatalogue.h"
#include "core/permissions/MediaPermissions.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Tavlo {

class DesktopApps;
class MediaPermissionService;
class SettingsStore;

// The first-launch walkthrough: asks for the camera, the microphone and
// screen recording one at a time, at the user's pace, lists the browsers
// that can take the companion, and ends when the user continues. It never
// prompts on its own, and a permission already decided is only shown.
class OnboardingView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingView)
    Q_PROPERTY(bool cameraGranted READ cameraGranted NOTIFY cameraGrantedChanged)
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY micGrantedChanged)
    Q_PROPERTY(bool screenGranted READ screenGranted NOTIFY screenGrantedChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString statusNote READ statusNote NOTIFY statusNoteChanged)

public:
    struct Services
    {
        SettingsStore *settings = nullptr;
        MediaPermissionService *permissions = nullptr;
        DesktopApps *apps = nullptr;
        // The companion's catalogue; the walkthrough shows the installed ones.
        QList<Browser> browsers;

        static Services shared();
    };

    // Delays of the re-reads after a button press: the desktop may apply an
    // answer a moment after it was given.
    static constexpr int RefreshAfterRequestMs = 1500;
    static constexpr int RefreshAfterSettingsMs = 2000;
    // How long "Continuing with …" stays on screen before the window switches.
    static constexpr int NoteShownMs = 1200;

    explicit OnboardingView(Services services, QWidget *parent = nullptr);

    bool cameraGranted() const { return m_cameraGranted; }
    bool micGranted() const { return m_micGranted; }
    bool screenGranted() const { return m_screenGranted; }
    bool isBusy() const { return m_busy; }
    QString statusNote() const { return m_statusNote.value_or(QString()); }
    const QList<Browser> &detectedBrowsers() const { return m_detectedBrowsers; }

    // Asks the desktop for the three permissions again, and looks for the
    // installed browsers. The rows show the service's answers at once and
    // again whenever a reading changes them.
    void refresh();

    // The reason "Continue anyway" offers, if any ("Camera is off").
    std::optional<QString> continueAnywayReason();
    // That reason with the note shown while completing.
    std::optional<ContinueAnyway> continueAnyway();

    QPushButton *permissionButton(PermissionKind kind) const;
    QLabel *detailLabel(PermissionKind kind) const;
    QLabel *allowedLabel(PermissionKind kind) const;
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *continueAnywayButton() const { return m_continueAnyway; }
    QLabel *noBrowserLabel() const { return m_noBrowser; }
    QLabel *statusNoteLabel() const { return m_note; }
    // Everything but the frame scrolls in it when the window is too small.
    QScrollArea *scrollArea() const { return m_scroll; }

Q_SIGNALS:
    void cameraGrantedChanged();
    void micGrantedChanged();
    void screenGrantedChanged();
    void busyChanged();
    void statusNoteChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row
    {
        QLabel *detail = nullptr;
        QPushButton *button = nullptr;
        QLabel *allowed = nullptr;
        // The button acts on the state it was drawn with.
        bool deniedWhenDrawn = false;
    };

    QWidget *buildPermissionRow(PermissionKind kind, QWidget *parent);
    QWidget *panel(QVBoxLayout **content);
    void handlePermissionButton(PermissionKind kind);
    void handlePermissionButton(bool denied, const QString &anchor, const std::function<void()> &request);
    void requestAccess(PermissionKind kind);
    void requestScreenAccess();
    // Completes at once without a note; with one, after showing it.
    void finishOnboarding(const std::optional<QString> &note);
    void scheduleRefresh(int delayMs);
    bool isGrantedField(PermissionKind kind) const;
    void setBusy(bool busy);
    void setStatusNote(const std::optional<QString> &note);
    // Takes the service's current answers into the fields, then redraws.
    void readPermissions();
    // Brings every control in line with the fields and the service's answers.
    void redraw();
    void redrawBrowsers();

    Services m_services;
    bool m_cameraGranted = false;
    bool m_micGranted = false;
    bool m_screenGranted = false;
    // Screen recording as last read: granted, askable, or unavailable.
    AuthorizationStatus m_screenState = AuthorizationStatus::NotDetermined;
    bool m_busy = false;
    // Once completing, nothing more is asked or pressed.
    bool m_finishing = false;
    QList<Browser> m_detectedBrowsers;
    std::optional<QString> m_statusNote;

    QScrollArea *m_scroll = nullptr;
    std::array<Row, 3> m_rows;
    QVBoxLayout *m_browserList = nullptr;
    QList<QWidget *> m_browserRows;
    QLabel *m_noBrowser = nullptr;
    QPushButton *m_continue = nullptr;
    QPushButton *m_continueAnyway = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace Tavlo
