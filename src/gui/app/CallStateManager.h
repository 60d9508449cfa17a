#pragma once

#include <QObject>

#include <memory>

class QWidget;

namespace Tavlo {

class PowerInhibitor;
class SettingsStore;
class WindowSystem;

// What Tavlo does while a call is in progress: keeps its titled windows above
// others and keeps the display awake, each when the setting asks for it.
// Settings are read when a call starts; changing them during the call takes
// effect with the next call. Where the window system decides the stacking
// itself (Wayland), the windows are left as they are. GUI thread only.
class CallStateManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallStateManager)

    Q_PROPERTY(bool inCall READ inCall NOTIFY inCallChanged)
    Q_PROPERTY(quint32 sleepAssertionID READ sleepAssertionID NOTIFY sleepAssertionIDChanged)

public:
    // The name the display-sleep inhibition is taken under.
    static constexpr char PowerAssertionName[] = "Tavlo call in progress";

    // The platform's inhibitor and window system, and the shared settings.
    explicit CallStateManager(QObject *parent = nullptr);
    // On the platform's window system.
    CallStateManager(PowerInhibitor &inhibitor, SettingsStore &settings, QObject *parent = nullptr);
    CallStateManager(PowerInhibitor &inhibitor, SettingsStore &settings,
                     std::unique_ptr<WindowSystem> windowSystem, QObject *parent = nullptr);
    ~CallStateManager() override;

    static CallStateManager &instance();

    bool inCall() const { return m_inCall; }
    quint32 sleepAssertionID() const { return m_sleepAssertionID; }

    // Switches into or out of a call. Taking the display-sleep inhibition does
    // not wait for the desktop: sleepAssertionID() follows when it answers.
    void setInCall(bool value);

Q_SIGNALS:
    void inCallChanged();
    void sleepAssertionIDChanged();

private:
    void setTitledWindowsOnTop(bool onTop);
    void setSleepAssertionID(quint32 id);

    std::unique_ptr<PowerInhibitor> m_ownedInhibitor;
    PowerInhibitor &m_inhibitor;
    SettingsStore &m_settings;
    std::unique_ptr<WindowSystem> m_windowSystem;
    bool m_inCall = false;
    quint32 m_sleepAssertionID = 0;
    // Counts call starts and ends, so that an inhibition the desktop grants
    // after its call has ended is given back instead of kept.
    quint64 m_inhibitRequest = 0;
};

} // namespace Tavlo
