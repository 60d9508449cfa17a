#include "gui/app/CallStateManager.h"

#include "gui/ui/TitledWindows.h"

#include "core/app/SettingsStore.h"
#include "gui/platform/PowerInhibitor.h"
#include "gui/platform/WindowSystem.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcCallState, "tavlo.callstate")

namespace Tavlo {

CallStateManager::CallStateManager(QObject *parent)
    : QObject(parent), m_ownedInhibitor(PowerInhibitor::createForPlatform()), m_inhibitor(*m_ownedInhibitor),
      m_settings(SettingsStore::instance()), m_windowSystem(WindowSystem::createForPlatform())
{}

CallStateManager::CallStateManager(PowerInhibitor &inhibitor, SettingsStore &settings, QObject *parent)
    : CallStateManager(inhibitor, settings, WindowSystem::createForPlatform(), parent)
{}

CallStateManager::CallStateManager(PowerInhibitor &inhibitor, SettingsStore &settings,
                                   std::unique_ptr<WindowSystem> windowSystem, QObject *parent)
    : QObject(parent), m_inhibitor(inhibitor), m_settings(settings), m_windowSystem(std::move(windowSystem))
{}

CallStateManager::~CallStateManager() = default;

CallStateManager &CallStateManager::instance()
{
    static CallStateManager *manager = new CallStateManager();
    return *manager;
}

void CallStateManager::setInCall(bool value)
{
    if (value == m_inCall)
        return;
    m_inCall = value;
    Q_EMIT inCallChanged();

    // An inhibition still being asked for belongs to the call it was asked
    // for; a new start or an end makes it stale.
    const quint64 request = ++m_inhibitRequest;

    if (!value) {
        // Back to normal whether or not this call raised them.
        setTitledWindowsOnTop(false);
        if (m_sleepAssertionID != 0) {
            m_inhibitor.release(m_sleepAssertionID);
            setSleepAssertionID(0);
        }
        return;
    }

    if (m_settings.alwaysOnTopInCall()) {
        if (m_windowSystem->keepsWindowsAbove())
            setTitledWindowsOnTop(true);
        else
            qCInfo(lcCallState,
                   "windows are not kept above others during the call: the compositor decides the "
                   "stacking here");
    }
    if (m_settings.preventSleepInCall()) {
        // The desktop answers later; the call does not wait for it.
        QPointer<CallStateManager> self(this);
        PowerInhibitor *inhibitor = &m_inhibitor;
        m_inhibitor.inhibit(QString::fromLatin1(PowerAssertionName), [self, inhibitor, request](quint32 id) {
            if (id == 0) {
                qCInfo(lcCallState, "call goes on without keeping the display awake");
                return;
            }
            if (!self || self->m_inhibitRequest != request) {
                // The call ended before the desktop answered.
                inhibitor->release(id);
                return;
            }
            self->setSleepAssertionID(id);
        });
    }
}

void CallStateManager::setTitledWindowsOnTop(bool onTop)
{
    // Where the hint means nothing (Wayland), changing it would only unmap
    // and map the windows again, and the compositor would place them anew.
    if (!m_windowSystem->keepsWindowsAbove())
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isWindow() || !hasTitleBar(window->windowFlags()))
            continue;
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
            continue;
        // Changing a window's flags re-creates it hidden; show it again where
        // it was, without taking the focus from whatever has it.
        const bool wasVisible = window->isVisible();
        const bool wasActive = window->isActiveWindow();
        const bool showsWithoutActivating = window->testAttribute(Qt::WA_ShowWithoutActivating);
        window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        if (wasVisible) {
            window->setAttribute(Qt::WA_ShowWithoutActivating, showsWithoutActivating || !wasActive);
            window->show();
            window->setAttribute(Qt::WA_ShowWithoutActivating, showsWithoutActivating);
        }
    }
}

void CallStateManager::setSleepAssertionID(quint32 id)
{
    m_sleepAssertionID = id;
    Q_EMIT sleepAssertionIDChanged();
}

} // namespace Tavlo
