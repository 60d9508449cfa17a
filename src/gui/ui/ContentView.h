#pragma once

#include "gui/platform/BrowserOpener.h"
#include "gui/web/MeetWebViewCoordinator.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QFrame;
class QPropertyAnimation;

namespace Tavlo {

class CalendarSidebar;
class GoogleCalendarService;
class LoopbackSignIn;
class MeetRouter;
class MeetWebView;
class SettingsStore;
class ToolbarView;

// The main window's content: the toolbar over the meetings sidebar and the
// meeting web view. The web view is made once; hiding the sidebar or
// anything else here never reloads its page.
class ContentView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)
    Q_PROPERTY(bool sidebarVisible READ isSidebarVisible NOTIFY sidebarVisibleChanged)

public:
    struct Services
    {
        MeetRouter *router = nullptr;
        SettingsStore *settings = nullptr;
        GoogleCalendarService *calendar = nullptr;
        MeetWebViewCoordinator::Services web;
        // Opens a URL in the desktop's default browser and says later, on
        // the event loop, whether a browser took it.
        std::function<void(const QUrl &url, BrowserOpener::Done done)> openInBrowser;
        // Runs each time the content is shown; what it starts must ignore
        // later calls (reminder monitoring, the reminder windows).
        std::function<void()> startUp;

        // The process-wide instances and the desktop's browser.
        static Services shared();
    };

    static constexpr int SidebarAnimationMs = 180;

    ContentView(Services services, QAction *toggleSidebar, QAction *settings, QWidget *parent = nullptr);
    ~ContentView() override;

    bool isSidebarVisible() const { return m_sidebarVisible; }
    // Shows or hides the sidebar, sliding it in or out.
    void setSidebarVisible(bool visible);
    void toggleSidebar() { setSidebarVisible(!m_sidebarVisible); }

    ToolbarView *toolbar() const { return m_toolbar; }
    CalendarSidebar *sidebar() const { return m_sidebar; }
    MeetWebView *webView() const { return m_webView; }
    LoopbackSignIn *signIn() const { return m_signIn; }

Q_SIGNALS:
    void sidebarVisibleChanged(bool visible);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onSignedIn();
    // Through the services' opener; done is not called once this is gone.
    void openInBrowser(const QUrl &url, BrowserOpener::Done done);

    Services m_services;
    bool m_sidebarVisible = true;
    ToolbarView *m_toolbar = nullptr;
    CalendarSidebar *m_sidebar = nullptr;
    QFrame *m_sidebarDivider = nullptr;
    MeetWebView *m_webView = nullptr;
    LoopbackSignIn *m_signIn = nullptr;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace Tavlo
