#pragma once

#include "gui/onboarding/OnboardingView.h"
#include "gui/ui/ContentView.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QScreen;
class QStackedWidget;

namespace Tavlo {

class CallControls;
class MeetRouter;
class SettingsStore;

// The main window: title "Tavlo", the content (toolbar, meetings sidebar,
// meeting web view) and the menu commands that act on the router. Until the
// welcome walkthrough is completed it shows that instead, and nothing is
// loaded or started: the content is made the first time the walkthrough is
// completed and kept from then on, so going back to the walkthrough leaves
// the page, the sign-in and a call as they are.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    // Below the menu bar. Small enough that the window, with its menu bar
    // and title bar, fits a 1280 x 720 screen with a desktop panel.
    static constexpr QSize MinimumContentSize{980, 560};
    static constexpr QSize DefaultSize{1280, 860};
    // Room kept for the window's frame (title bar and borders), which is not
    // known before the window is on screen.
    static constexpr QSize FrameAllowance{16, 48};

    // The first size on a screen whose free area (without panels) is
    // available: DefaultSize, made smaller where it would not fit.
    static QSize initialSize(const QRect &available);
    // The content's minimum on such a screen: MinimumContentSize, made
    // smaller where the window would not fit even at its smallest.
    static QSize minimumContentSize(const QRect &available, int menuBarHeight);

    // The walkthrough works on the application's shared services.
    explicit MainWindow(ContentView::Services services, QWidget *parent = nullptr);
    MainWindow(ContentView::Services services, OnboardingView::Services onboarding,
               QWidget *parent = nullptr);

    MeetRouter &router() const { return *m_services.router; }
    SettingsStore &settings() const { return *m_services.settings; }
    // Absent until the walkthrough has been completed once.
    ContentView *content() const { return m_content; }
    // Present while the walkthrough is on screen.
    OnboardingView *onboarding() const { return m_onboarding; }
    // The call controls of the Call menu; null when the window has none.
    CallControls *callControls() const { return m_services.web.callControls; }
    // "Quit Tavlo" (Ctrl+Q).
    QAction *quitAction() const { return m_quitAction; }

    // "Settings…" (Ctrl+,): the toolbar's Settings button and the sidebar's
    // "Add OAuth client ID…" trigger it. Disabled until something opens the
    // settings window from it.
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *toggleSidebarAction() const { return m_toggleSidebarAction; }
    // The commands that act on the meeting view: "New Meeting", "Join by
    // Link or Code…", "Reload Page" and "Toggle Sidebar". Disabled while the
    // walkthrough is shown, where they would act on nothing visible.
    QList<QAction *> meetingCommands() const;

    // Replaces the content below the menu bar.
    void setContent(QWidget *content);

Q_SIGNALS:
    // The window was closed by the user (not by quitting).
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    MainWindow(ContentView::Services services, std::optional<OnboardingView::Services> onboarding,
               QWidget *parent);
    void buildMenus();
    // Shows the walkthrough or the content, as the setting says.
    void applyOnboardingGate();
    // Keeps the minimum size within the free area of the window's screen.
    void fitMinimumToScreen();
    void followScreen(QScreen *screen);

    ContentView::Services m_services;
    QAction *m_settingsAction = nullptr;
    QAction *m_toggleSidebarAction = nullptr;
    QAction *m_newMeetingAction = nullptr;
    QAction *m_joinAction = nullptr;
    QAction *m_reloadAction = nullptr;
    QAction *m_quitAction = nullptr;
    QMetaObject::Connection m_screenGeometry;
    bool m_quitting = false;
    std::optional<OnboardingView::Services> m_onboardingServices;
    QStackedWidget *m_stack = nullptr;
    ContentView *m_content = nullptr;
    OnboardingView *m_onboarding = nullptr;
};

} // namespace Tavlo
