/*
 * Supplies the fixed text the settings window shows: the General tab's toggle sections, the OAuth
 * client field placeholders, the sign-in status, the reminder lead label, the full-screen lead
 * choices and the About tab's version. The two lists are function-local statics, built once on the
 * first call and returned by reference, so a caller may keep the reference for the life of the
 * process. fullScreenOptionIndex maps a stored number of seconds back to a position in that same
 * options list.
 */
#include "core/settings/SettingsPresentation.h"

#include "BuildConfig.h"

namespace Tavlo::SettingsPresentation {

const QList<ToggleSection> &generalSections()
{
    using Key = SettingsStore::Key;
    // Built on the first call, after which every call returns this same list. Sections are shown
    // in this order, and a caption of QString() means no caption is shown under that section.
    static const QList<ToggleSection> sections{
        {QStringLiteral("When joining a meeting"),
         {{QStringLiteral("Mute microphone on join"), Key::AutoMuteOnJoin},
          {QStringLiteral("Turn camera off on join"), Key::CameraOffOnJoin}},
         QStringLiteral("These click Meet's own mute/camera controls right after you join; if Meet's layout "
                        "changes they simply do nothing.")},
        {QStringLiteral("During calls"),
         {{QStringLiteral("Keep window above others during calls"), Key::AlwaysOnTopInCall},
          {QStringLiteral("Prevent sleep during calls"), Key::PreventSleepInCall}},
         QString()},
        {QStringLiteral("Links & banners"),
         {{QStringLiteral("Accept dropped Meet links"), Key::HandleDroppedLinks},
          {QStringLiteral("Auto-dismiss Meet's \"desktop notifications\" banner"),
           Key::SuppressNotificationBanner}},
         QString()},
        {QStringLiteral("Google sign-in"),
         {{QStringLiteral("Sign in to Google as Firefox"), Key::GoogleSignInAsFirefox}},
         QStringLiteral("Google refuses sign-in from browsers it takes for embedded ones. With this on, "
                        "Tavlo presents itself as Firefox on Google's account pages only; Meet itself sees "
                        "Tavlo's own engine.")},
        {QStringLiteral("Appearance"),
         {{QStringLiteral("Dark mode for Meet & Calendar pages"), Key::DarkModeEnabled}},
         QStringLiteral(
             "Darkens the embedded Google pages (in-app only \u2014 your browser tabs are unaffected). "
             "Takes effect immediately, no reload.")},
    };
    return sections;
}

QString clientIdPlaceholder(const QString &domainSuffix)
{
    // The ellipsis stands for the hidden start of the ID and the suffix follows it, e.g. a suffix
    // ".example" gives "OAuth client ID (….example)".
    return QStringLiteral("OAuth client ID (\u2026") + domainSuffix + u')';
}

QString clientSecretPlaceholder(const QString &secretPrefix)
{
    // Here the prefix comes first and the ellipsis after it, e.g. "abc" gives "OAuth client secret
    // (abc…)".
    return QStringLiteral("OAuth client secret (") + secretPrefix + QStringLiteral("\u2026)");
}

QString clientIdPlaceholder()
{
    // These overloads use the values fixed at build time, read as UTF-8.
    return clientIdPlaceholder(QString::fromUtf8(BuildConfig::OAuthClientIdSuffix));
}

QString clientSecretPlaceholder()
{
    return clientSecretPlaceholder(QString::fromUtf8(BuildConfig::OAuthClientSecretPrefix));
}

QString signInStatusText(bool signedIn)
{
    return signedIn ? QStringLiteral("Signed in") : QStringLiteral("Not signed in");
}

QString reminderLeadLabel(int minutes)
{
    // The number is not checked or pluralised: 5 gives "Panel appears 5 min before start", and 0
    // or a negative value is shown as given.
    return QStringLiteral("Panel appears ") + QString::number(minutes) + QStringLiteral(" min before start");
}

const QList<FullScreenOption> &fullScreenLeadOptions()
{
    // The order here is the order the choices are shown in, and fullScreenOptionIndex returns
    // positions in this list.
    static const QList<FullScreenOption> options{{QStringLiteral("20 seconds before"), 20},
                                                 {QStringLiteral("1 minute before"), 60},
                                                 {QStringLiteral("2 minutes before"), 120}};
    return options;
}

std::optional<qsizetype> fullScreenOptionIndex(int storedSeconds)
{
    const QList<FullScreenOption> &options = fullScreenLeadOptions();
    // Linear scan in which the first match wins: a stored 60 gives 1, while a stored 30, which is
    // not offered, gives nullopt and leaves the caller with no option to select.
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options.at(i).seconds == storedSeconds)
            return i;
    }
    return std::nullopt;
}

QString versionText(const QVariant &version)
{
    // Only a variant that holds a QString counts, so a number or an invalid variant falls through
    // to the dash, as does text made only of whitespace. Text that is kept is returned untrimmed.
    if (version.typeId() == QMetaType::QString) {
        const QString text = version.toString();
        if (!text.trimmed().isEmpty())
            return text;
    }
    return QStringLiteral("\u2014");
}

} // namespace Tavlo::SettingsPresentation
