#pragma once

#include "core/app/CallCommand.h"
#include "core/app/SettingsStore.h"
#include "gui/settings/SettingsPage.h"
#include "gui/settings/SettingsServices.h"

#include <QHash>

class QCheckBox;
class QLabel;

namespace Tavlo {

class BrowserInstallSection;
class CallControls;

// Behaviour on joining and during calls, links and banners, the page
// style, and the browser companion. Every toggle follows its setting both
// ways.
class GeneralSettingsTab final : public SettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralSettingsTab)

public:
    GeneralSettingsTab(const SettingsServices &services, QWidget *parent = nullptr);

    QCheckBox *toggle(SettingsStore::Key key) const { return m_toggles.value(key); }
    BrowserInstallSection *browserSection() const { return m_browsers; }
    // The call commands with the keys the desktop binds them to.
    QLabel *shortcutRow(CallCommand command) const { return m_shortcutRows.value(command); }

private:
    void showShortcuts(const CallControls &controls);

    SettingsStore &m_settings;
    QHash<SettingsStore::Key, QCheckBox *> m_toggles;
    BrowserInstallSection *m_browsers = nullptr;
    QHash<CallCommand, QLabel *> m_shortcutRows;
    QLabel *m_shortcutCaption = nullptr;
};

} // namespace Tavlo
