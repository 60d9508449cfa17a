#pragma once

#include "core/app/SettingsStore.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace Tavlo::SettingsPresentation {

// One section of the General tab: its toggles, each bound to a setting, and
// the caption under them (empty for none).
struct ToggleSection
{
    struct Toggle
    {
        QString label;
        SettingsStore::Key key;
    };

    QString title;
    QList<Toggle> toggles;
    QString caption;
};

// The General tab's toggle sections, in order. The browser companion
// section follows them.
const QList<ToggleSection> &generalSections();

// The client fields' placeholders, from the provider's client-ID domain and
// client-secret prefix.
QString clientIdPlaceholder(const QString &domainSuffix);
QString clientSecretPlaceholder(const QString &secretPrefix);
QString clientIdPlaceholder();
QString clientSecretPlaceholder();

// "Signed in" or "Not signed in".
QString signInStatusText(bool signedIn);

// The stepper's label: "Panel appears 5 min before start".
QString reminderLeadLabel(int minutes);

struct FullScreenOption
{
    QString label;
    int seconds;
};
const QList<FullScreenOption> &fullScreenLeadOptions();
// The option showing a stored value; none for a value that is not offered.
std::optional<qsizetype> fullScreenOptionIndex(int storedSeconds);

// The About tab's version: the text when there is one, else an em dash.
QString versionText(const QVariant &version);

} // namespace Tavlo::SettingsPresentation
