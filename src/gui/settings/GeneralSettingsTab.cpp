/*
 * Builds the General page from data: each section and checkbox comes from
 * SettingsPresentation::generalSections, and each checkbox is bound to its SettingsStore key in
 * both directions. When call controls are supplied, a section lists every call command with its
 * shortcut and is rewritten on each globalShortcutsChanged. The page ends with the browser
 * companion install section.
 */
#include "gui/settings/GeneralSettingsTab.h"

#include "core/settings/SettingsPresentation.h"
#include "gui/app/CallControls.h"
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
            // Initial state comes from the store; the key is copied into the lambda so each box
            // writes only its own key.
            box->setChecked(m_settings.value(toggle.key).toBool());
            const SettingsStore::Key key = toggle.key;
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_settings.assign(key, on); });
            content->addWidget(box);
            // Keyed by setting, so the valueAssigned handler below finds the box for a changed
            // key; a key listed twice keeps only the last box.
            m_toggles.insert(key, box);
        }
        if (!section.caption.isEmpty())
            content->addWidget(FormStyle::caption(section.caption));
    }
    // A change made elsewhere (the menu, another window) shows here too.
    connect(&m_settings, &SettingsStore::valueAssigned, this, [this](SettingsStore::Key key) {
        if (QCheckBox *box = m_toggles.value(key)) {
            // Blocking signals keeps setChecked from emitting toggled, which would assign the same
            // value back to the store.
            const QSignalBlocker quiet(box);
            box->setChecked(m_settings.value(key).toBool());
        }
    });

    // Without call controls the whole section is left out, m_shortcutCaption stays null and
    // showShortcuts is never called.
    if (CallControls *controls = services.callControls) {
        QVBoxLayout *calls = nullptr;
        FormStyle::section(QStringLiteral("Call controls"), column(), &calls);
        for (const CallCommand command : AllCallCommands) {
            auto *row = new QLabel;
            row->setObjectName(QStringLiteral("shortcut-") + callCommandId(command));
            row->setWordWrap(true);
            row->setTextInteractionFlags(Qt::TextSelectableByMouse);
            calls->addWidget(row);
            m_shortcutRows.insert(command, row);
        }
        m_shortcutCaption = FormStyle::caption(QString());
        calls->addWidget(m_shortcutCaption);
        // Qt drops this connection when either the controls or this page is destroyed, so the
        // captured pointer is not used after either is gone.
        connect(controls, &CallControls::globalShortcutsChanged, this,
                [this, controls] { showShortcuts(*controls); });
        showShortcuts(*controls);
    }

    QVBoxLayout *companion = nullptr;
    FormStyle::section(QStringLiteral("Browser companion"), column(), &companion);
    m_browsers = new BrowserInstallSection(services.browsers, services.apps);
    companion->addWidget(m_browsers);
    finishColumn();
}

void GeneralSettingsTab::showShortcuts(const CallControls &controls)
{
    for (auto it = m_shortcutRows.cbegin(); it != m_shortcutRows.cend(); ++it) {
        const QString binding = controls.shortcutBinding(it.key());
        QString text = callCommandDescription(it.key()) + QStringLiteral(": ");
        // Without global shortcuts each row names the command to bind, "tavlo " followed by the
        // command's flag; with them it shows the bound keys, or "no keys" when the binding is
        // empty.
        if (!controls.globalShortcutsAvailable())
            text += QStringLiteral("tavlo ") + callCommandFlag(it.key());
        else
            text += binding.isEmpty() ? QStringLiteral("no keys") : binding;
        it.value()->setText(text);
        it.value()->setAccessibleName(text);
    }
    const QString caption =
        controls.globalShortcutsAvailable()
            ? QStringLiteral(
                  "Global shortcuts, bound in your desktop's settings (keyboard shortcuts). They act "
                  "on the call in Tavlo wherever you are working.")
            : QStringLiteral(
                  "Your desktop offers Tavlo no global shortcuts. Bind these commands to keys in its "
                  "keyboard settings; they act on the call in Tavlo wherever you are working.");
    m_shortcutCaption->setText(caption);
    m_shortcutCaption->setAccessibleName(caption);
}

} // namespace Tavlo
