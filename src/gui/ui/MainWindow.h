#pragma once

#include <QMainWindow>

namespace Tavlo {

class MeetRouter;
class SettingsStore;

// The main window: title "Tavlo", the meeting content, and the menu commands
// that act on the router.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr QSize MinimumContentSize{980, 640};
    static constexpr QSize DefaultSize{1280, 860};

    MainWindow(MeetRouter &router, SettingsStore &settings, QWidget *parent = nullptr);

    MeetRouter &router() const { return m_router; }
    SettingsStore &settings() const { return m_settings; }

    // Replaces the content below the menu bar.
    void setContent(QWidget *content);

private:
    void buildMenus();

    MeetRouter &m_router;
    SettingsStore &m_settings;
};

} // namespace Tavlo
