#pragma once

#include "gui/settings/SettingsPage.h"

class QLabel;

namespace Tavlo {

// The version and what Tavlo is.
class AboutSettingsTab final : public SettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutSettingsTab)

public:
    explicit AboutSettingsTab(QWidget *parent = nullptr);

    QLabel *versionValue() const { return m_version; }

private:
    QLabel *m_version = nullptr;
};

} // namespace Tavlo
