/*
 * Builds the About page once, in the constructor: a section titled Tavlo with a form row for the
 * version, then two captions on what the application does and which Google client its calendar
 * uses. Nothing here is updated later, so the version shown is what AppInfo reported when the page
 * was built.
 */
#include "gui/settings/AboutSettingsTab.h"

#include "core/app/AppInfo.h"
#include "core/settings/SettingsPresentation.h"
#include "gui/style/FormStyle.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace Tavlo {

AboutSettingsTab::AboutSettingsTab(QWidget *parent) : SettingsPage(parent)
{
    QVBoxLayout *about = nullptr;
    FormStyle::section(QStringLiteral("Tavlo"), column(), &about);
    auto *form = new QFormLayout;
    // Plain text, so no markup in the version string is rendered; selectable by mouse so it can be
    // copied.
    m_version = new QLabel(SettingsPresentation::versionText(AppInfo::version()));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_version->setAccessibleName(QStringLiteral("Version"));
    form->addRow(QStringLiteral("Version"), m_version);
    about->addLayout(form);
    about->addWidget(FormStyle::caption(QStringLiteral(
        "A native Linux wrapper for Google Meet: join by link/code, instant meetings, calendar "
        "listing + scheduling with Meet links, reminders, camera/mic/screen-share. One window, one "
        "meeting at a time (multi-meeting tabs may come later).")));
    about->addWidget(FormStyle::caption(
        QStringLiteral("Calendar uses the Google client bundled with this build, or the one "
                       "you enter in the Calendar tab; your Google sign-in is yours alone.")));
    finishColumn();
}

} // namespace Tavlo
