#include "gui/settings/GeneralSettingsTab.h"

#include "core/settings/SettingsPresentation.h"
#include "gui/companion/BrowserInstallSection.h"
#include "gui/style/FormStyle.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace Tavlo {

GeneralSettingsTab::GeneralSettingsTab(const SettingsServices &services, QWidget *parent)
    : SettingsPage(parent), m_settings(services.settings)
{
    const QList<SettingsPresentation::ToggleSection> &sections = SettingsPresentation::generalSections();
    for (const auto &section : sections) {
        QVBoxLayout *content = nullptr;
        FormStyle::section(section.title, column(), &content);
        for (const auto &toggle : section.toggles) {
            auto *box = new QCheckBox(FormStyle::literal(toggle.label));
            box->setAccessibleName(toggle.label);
            box->setChecked(m_settings.value(toggle.key).toBool());
            const SettingsStore::Key key = toggle.key;
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_settings.assign(key, on); });
            content->addWidget(box);
            m_toggles.insert(key, box);
        }
        if (!section.caption.isEmpty())
            content->addWidget(FormStyle::caption(section.caption));
    }
    // A change made elsewhere (the menu, another window) shows here too.
    connect(&m_settings, &SettingsStore::valueAssigned, this, [this](SettingsStore::Key key) {
        if (QCheckBox *box = m_toggles.value(key)) {
            const QSignalBlocker quiet(box);
            box->setChecked(m_settings.value(key).toBool());
        }
    });

    QVBoxLayout *companion = nullptr;
    FormStyle::section(QStringLiteral("Browser companion"), column(), &companion);
    m_browsers = new BrowserInstallSection(services.browsers, services.apps);
    companion->addWidget(m_browsers);
    finishColumn();
}

} // namespace Tavlo
