#pragma once

#include "gui/onboarding/OnboardingView.h"
#include "gui/ui/ContentView.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QStackedWidget;

namespace Tavlo {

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
    static constexpr QSize MinimumContentSize{980, 640};
    static constexpr QSize DefaultSize{1280, 860};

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
    // "Quit Tavlo" (Ctrl+Q).
    QAction *quitAction() const { return m_quitAction; }

    // "Settings…" (Ctrl+,): the toolbar's Settings button and the sidebar's
    // "Add OAuth client ID…" trigger it. Disabled until something opens the
    // settings window from it.
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *toggleSidebarAction() const { return m_toggleSidebarAction; }

    // Replaces the content below the menu bar.
    void setContent(QWidget *content);

Q_SIGNALS:
    // The window was closed by the user (not by quitting).
    void closeRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow(ContentView::Services services, std::optional<OnboardingView::Services> onboarding,
               QWidget *parent);
    void buildMenus();
    // Shows the walkthrough or the content, as the setting says.
    void applyOnboardingGate();

    ContentView::Services m_services;
    QAction *m_settingsAction = nullptr;
    QAction *m_toggleSidebarAction = nullptr;
    QAction *m_quitAction = nullptr;
    bool m_quitting = false;
    std::optional<OnboardingView::Services> m_onboardingServices;
    QStackedWidget *m_stack = nullptr;
    ContentView *m_content = nullptr;
    OnboardingView *m_onboarding = nullptr;
};

} // namespace Tavlo
