/*
 * Maps each symbol to an icon: Reload comes from SymbolIcon by name, and every other symbol comes
 * from the desktop theme, trying freedesktop names in order. installFallbackTheme puts Adwaita in
 * place when no theme, or only hicolor, is set, and is meant to run before the first lookup.
 */
#include "gui/ui/Icons.h"

#include "gui/style/SymbolIcon.h"

#include <QStringList>

namespace Tavlo::Icons {

namespace {
// Names are listed in order of preference, with symbolic variants last. Reload gives an empty list
// because icon() handles it before asking.
QStringList themeNames(Symbol symbol)
{
    switch (symbol) {
    case Symbol::Home:
        return {QStringLiteral("go-home"), QStringLiteral("go-home-symbolic")};
    case Symbol::NewMeeting:
    case Symbol::Meeting:
        return {QStringLiteral("camera-video"), QStringLiteral("camera-web"),
                QStringLiteral("camera-video-symbolic")};
    case Symbol::Calendar:
        return {QStringLiteral("x-office-calendar"), QStringLiteral("office-calendar"),
                QStringLiteral("x-office-calendar-symbolic")};
    case Symbol::Reload:
        return {};
    case Symbol::OpenInBrowser:
        return {QStringLiteral("web-browser"), QStringLiteral("internet-web-browser"),
                QStringLiteral("web-browser-symbolic")};
    case Symbol::Settings:
        return {QStringLiteral("preferences-system"), QStringLiteral("configure"),
                QStringLiteral("preferences-system-symbolic")};
    case Symbol::Add:
        return {QStringLiteral("list-add"), QStringLiteral("list-add-symbolic")};
    case Symbol::ToggleSidebar:
        return {QStringLiteral("sidebar-show"), QStringLiteral("view-left-pane"),
                QStringLiteral("sidebar-show-symbolic"), QStringLiteral("view-sidebar-symbolic")};
    case Symbol::Quit:
        return {QStringLiteral("application-exit"), QStringLiteral("system-shutdown"),
                QStringLiteral("application-exit-symbolic")};
    }
    // Reached only for a value outside the enum.
    return {};
}
} // namespace

QIcon icon(Symbol symbol)
{
    if (symbol == Symbol::Reload)
        return SymbolIcon::icon(QStringLiteral("arrow.clockwise"));
    const QStringList names = themeNames(symbol);
    for (const QString &name : names) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    // When no name is in the theme, the first name is still looked up, so the icon may be null.
    // For an empty list, value(0) gives an empty name rather than failing.
    return QIcon::fromTheme(names.value(0));
}

void installFallbackTheme()
{
    // An empty name or hicolor is replaced, both as the fallback theme and as the theme itself.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

} // namespace Tavlo::Icons
