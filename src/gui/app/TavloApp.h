#pragma once

#include "core/app/LaunchOptions.h"
#include "gui/ui/MainWindow.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace Tavlo {

class DesktopNotifications;
class GlobalShortcuts;
class SingleInstance;

// The application object: runs the start-up sequence, keeps one interactive
// instance per user, builds the windows and hands diagnostic runs to their
// mode.
class TavloApp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TavloApp)

public:
    // Process-wide settings that must be made before the QApplication exists.
    static void prepareProcess();

    explicit TavloApp(QStringList arguments, QObject *parent = nullptr);
    ~TavloApp() override;

    // Runs the start-up sequence. Returns an exit status when the process
    // should end at once (another instance took over); otherwise the caller
    // runs the event loop.
    std::optional<int> start();

    // How long the notice for a call command outside a call stays.
    static constexpr int NoCallNoticeMs = 3000;

    const LaunchOptions &options() const { return m_options; }
    MainWindow *mainWindow() const { return m_mainWindow; }

private:
    void buildScenes();
    // The call commands' notice and global shortcuts.
    void startCallControls();
    void dispatchDiagnostic();

    QStringList m_arguments;
    LaunchOptions m_options;
    SingleInstance *m_instance = nullptr;
    QPointer<MainWindow> m_mainWindow;
    DesktopNotifications *m_notifications = nullptr;
    GlobalShortcuts *m_shortcuts = nullptr;
};

} // namespace Tavlo
