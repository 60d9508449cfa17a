/*
 * Turns outside links, typed text and tavlo-scheme URLs into destinations for the main window, and
 * keeps the current destination and a reload token. handleOpenURL and normalizedMeetURL classify
 * input with the host tests and the meeting code pattern. join and newMeeting then go through
 * setDestination, which strips credentials, emits destinationChanged and writes the URL under
 * LastDestinationKey. The constructor reads that text back once and restores it only when
 * isRestorableDestination accepts it. Asking again for the place already shown replaces the reload
 * token, so listeners can tell a repeated request from no change.
 */
#include "core/app/MeetRouter.h"

#include "core/app/AppInfo.h"
#include "core/app/KeyValueStore.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRouter, "tavlo.router")

namespace Tavlo {
namespace {

// Lower-cases a Latin-1 constant so it can be compared with lower-cased hosts and paths.
QString lower(QLatin1StringView text)
{
    return QString(text).toLower();
}

// True for the domain itself or any name below it, ignoring case. With domain "example.org", both
// "Example.org" and "a.example.org" match. "badexample.org" does not match, because the suffix
// test needs the leading dot.
bool isHostOrBelow(const QString &host, QLatin1StringView domain)
{
    const QString h = host.toLower();
    const QString d = lower(domain);
    return h == d || h.endsWith(u'.' + d);
}

// Meeting links that come from outside are loaded into a page that holds the
// user's session, so only web schemes are taken.
bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || scheme == u"http";
}

// The query of an app link belongs to the meeting it names (a browser hands
// over tavlo://join/<code>?authuser=1 for the account the link was meant
// for). Only the "code" items name the meeting itself and stay behind.
QUrl withAppLinkQuery(QUrl meeting, const QUrl &appLink)
{
    // The meeting's own query wins, so a meeting URL that already has one comes back unchanged. A
    // meeting whose app link carries no query also comes back unchanged.
    if (!appLink.hasQuery() || meeting.hasQuery())
        return meeting;
    QUrlQuery query(appLink);
    query.removeAllQueryItems(QStringLiteral("code"));
    if (!query.isEmpty())
        meeting.setQuery(query);
    return meeting;
}

} // namespace

// Takes the URL by value and returns it with the user name and password cleared. A URL without
// user info comes back as it was given.
QUrl MeetRouter::withoutCredentials(QUrl url)
{
    // Meet links never carry a user name or password; one that does must not
    // reach the page or the settings file.
    if (!url.userInfo().isEmpty() || url.authority().contains(u'@'))
        url.setUserInfo(QString());
    return url;
}

MeetRouter::MeetRouter(KeyValueStore &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    // Registers Destination with Qt's meta-type system, which the property and the signal use.
    qRegisterMetaType<Tavlo::Destination>();
    // When nothing is stored, the router stays at the member's default destination, home.
    const auto stored = m_defaults.string(QLatin1String(LastDestinationKey));
    if (!stored)
        return;
    const auto url = parseUrl(*stored);
    // Text that fails strict parsing or the restorable test is ignored. A restored URL always
    // becomes a join destination, and setDestination writes it back at once.
    if (url && isRestorableDestination(*url))
        setDestination(Destination::join(*url));
}

MeetRouter &MeetRouter::instance()
{
    // Built on first use over the shared key-value store and never deleted, so the returned
    // reference stays valid for the rest of the run.
    static MeetRouter *router = new MeetRouter(KeyValueStore::instance());
    return *router;
}

void MeetRouter::setDestination(const Destination &destination)
{
    // Only join destinations are stripped of credentials; other kinds are kept as given. The
    // signal is emitted even when the destination equals the previous one.
    m_destination = destination.kind() == Destination::Kind::Join
                        ? Destination::join(withoutCredentials(destination.url()))
                        : destination;
    Q_EMIT destinationChanged(m_destination);
    persistDestination();
}

void MeetRouter::persistDestination()
{
    // Stores the fully encoded URL text, which the constructor parses back in strict mode at the
    // next launch.
    m_defaults.setValue(QLatin1String(LastDestinationKey), m_destination.url().toString(QUrl::FullyEncoded));
}

void MeetRouter::replaceReloadToken()
{
    // A fresh random UUID each time, so every replacement is a change that listeners can observe.
    m_reloadToken = QUuid::createUuid();
    Q_EMIT reloadTokenChanged(m_reloadToken);
}

void MeetRouter::join(const QUrl &link)
{
    const QUrl url = withoutCredentials(link);
    if (m_destination.url().toString(QUrl::FullyEncoded) == url.toString(QUrl::FullyEncoded))
        replaceReloadToken();
    setDestination(Destination::join(url));
}

void MeetRouter::newMeeting()
{
    // As in join, the token changes before the destination signal goes out.
    if (m_destination.kind() == Destination::Kind::NewMeeting)
        replaceReloadToken();
    setDestination(Destination::newMeeting());
}

void MeetRouter::reload()
{
    replaceReloadToken();
}

bool MeetRouter::focusJoinField()
{
    if (!m_joinFieldFocusProxy)
        return false;
    m_joinFieldFocusProxy();
    return true;
}

std::optional<QUrl> MeetRouter::parseUrl(const QString &text)
{
    // Empty text and text that strict parsing rejects both give no URL. Relative text that parses
    // is still returned, so callers check the host or scheme themselves.
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool MeetRouter::isMeetHost(const QString &host)
{
    return isHostOrBelow(host, QLatin1StringView(AppInfo::MeetHost));
}

bool MeetRouter::isMeetOrCalendarHost(const QUrl &url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    return isMeetHost(host) || isHostOrBelow(host, QLatin1StringView(AppInfo::CalendarHost));
}

bool MeetRouter::isMeetingPage(const QUrl &url)
{
    if (!isWebScheme(url) || !isMeetHost(url.host()))
        return false;
    static const QRegularExpression codePattern(QString::fromLatin1(MeetingCodePattern));
    // Each non-empty path segment is matched whole against the code pattern. So /abc-defg-hij and
    // /_meet/abc-defg-hij pass, while /abc-defg-hij-x and a code only in the query do not.
    const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
    return std::any_of(segments.cbegin(), segments.cend(),
                       [](const QString &segment) { return codePattern.match(segment).hasMatch(); });
}

bool MeetRouter::isRestorableDestination(const QUrl &url)
{
    // The stored text is loaded into the signed-in page at start, like a
    // link from outside: a script URL under the provider's domain must not be.
    if (!isWebScheme(url))
        return false;
    const QString host = url.host().toLower();
    if (host.isEmpty() || !isHostOrBelow(host, QLatin1StringView(AppInfo::ProviderRootDomain)))
        return false;
    // Any host whose name begins with the accounts host is refused, not only that exact host.
    if (host.startsWith(lower(QLatin1StringView(AppInfo::AccountsHost))))
        return false;
    const QString path = url.path().toLower();
    // Paths are compared in lower case, so /O/OAuth2/... and /SignIn are refused as well.
    return !path.startsWith(u"/o/oauth2") && !path.contains(u"/signin");
}

std::optional<QUrl> MeetRouter::normalizedMeetURL(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    static const QRegularExpression codePattern(QString::fromLatin1(MeetingCodePattern));
    if (codePattern.match(trimmed).hasMatch())
        return QUrl(QStringLiteral("https://%1/%2").arg(QLatin1String(AppInfo::MeetHost), trimmed.toLower()));

    // A full URL on the Meet host is accepted only with http or https. Any other scheme on that
    // host is refused outright, so it cannot slip through the host-prefix case below.
    if (const auto url = parseUrl(trimmed); url && !url->host().isEmpty()) {
        if (isMeetHost(url->host()) && isWebScheme(*url))
            return withoutCredentials(*url);
        if (isMeetHost(url->host()))
            return std::nullopt;
    }

    if (trimmed.toLower().startsWith(lower(QLatin1StringView(AppInfo::MeetHost)) + u'/')) {
        if (const auto url = parseUrl(QStringLiteral("https://") + trimmed))
            return withoutCredentials(*url);
    }

    return std::nullopt;
}

bool MeetRouter::handleOpenURL(const QUrl &url)
{
    if (url.scheme() == QLatin1String(AppScheme)) {
        if (url.host().toLower() == u"home") {
            setDestination(Destination::home());
            return true;
        }
        QString argument = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts).join(u'/');
        if (argument.isEmpty()) {
            const QStringList codes =
                QUrlQuery(url).allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
            argument = codes.isEmpty() ? QString() : codes.first();
        }
        if (argument == u"new") {
            newMeeting();
            return true;
        }
        if (argument.isEmpty())
            return false;
        // The argument is normalized the same way as typed text, so it may be a bare code, a Meet
        // URL or a host-and-path text.
        if (const auto meeting = normalizedMeetURL(argument)) {
            join(withAppLinkQuery(*meeting, url));
            return true;
        }
        qCInfo(lcRouter, "ignored an app link that names no meeting");
        return false;
    }

    // A plain link is taken only when it is http or https on the Meet host. It is joined as given,
    // and join strips any credentials.
    if (!url.host().isEmpty() && isMeetHost(url.host()) && isWebScheme(url)) {
        join(url);
        return true;
    }
    qCInfo(lcRouter, "ignored an opened URL that is not a meeting link");
    return false;
}

} // namespace Tavlo
