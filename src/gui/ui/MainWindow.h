#pragma once

#include "gui/ui/ContentView.h"

#include <QMainWindow>

class QAction;

namespace Tavlo {

class MeetRouter;
class SettingsStore;

// The main window: title "Tavlo", the content (toolbar, meetings sidebar,
// meeting web view) and the menu commands that act on the router.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr QSize MinimumContentSize{980, 640};
    static constexpr QSize DefaultSize{1280, 860};

    explicit MainWindow(ContentView::Services services, QWidget *parent = nullptr);

    MeetRouter &router() const { return *m_services.router; }
    SettingsStore &settings() const { return *m_services.settings; }
    ContentView *content() const { return m_content; }

    // "Settings…" (Ctrl+,): the toolbar's Settings button and the sidebar's
    // "Add OAuth client ID…" trigger it. Disabled until something opens the
    // settings window from it.
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *toggleSidebarAction() const { return m_toggleSidebarAction; }

    // Replaces the content below the menu bar.
    void setContent(QWidget *content);

private:
    void buildMenus();

    ContentView::Services m_services;
    QAction *m_settingsAction = nullptr;
    QAction *m_toggleSidebarAction = nullptr;
    ContentView *m_content = nullptr;
};

} // namespace Tavlo
