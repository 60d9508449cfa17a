#pragma once

#include "core/reminders/AppActivator.h"

#include <QObject>

#include <memory>

class QWidget;

namespace Tavlo {

class WindowSystem;

// Brings Tavlo to the front on the desktop: every visible titled top-level
// window (the main window, the settings window) is restored if minimised and
// raised, and one of them, the main window where it is among them, asks the
// window system to come forward and take the keyboard. Frameless, tool and
// popup windows, such as the reminder panels, are left where they are.
class WindowActivator final : public QObject, public AppActivator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowActivator)

public:
    explicit WindowActivator(std::unique_ptr<WindowSystem> windowSystem, QObject *parent = nullptr);
    ~WindowActivator() override;

    using AppActivator::activateApplication;
    void activateApplication(const QString &activationToken) override;

    // The one the application installs into the shared reminder engine, on
    // the platform's window system.
    static WindowActivator &shared();

Q_SIGNALS:
    // After the window system was asked to bring window forward; window is
    // null when Tavlo had no titled window on screen.
    void activationRequested(QWidget *window, const QString &activationToken);

private:
    std::unique_ptr<WindowSystem> m_windowSystem;
};

} // namespace Tavlo
