#pragma once

#include "core/app/Destination.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace Tavlo {

class KeyValueStore;

// Everything that wants the main window to show something goes through the
// router. It holds the current destination and a reload token, remembers the
// last destination across launches, and owns the meeting link grammar and the
// host tests.
class MeetRouter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetRouter)
    Q_PROPERTY(Tavlo::Destination destination READ destination WRITE setDestination NOTIFY destinationChanged)
    Q_PROPERTY(QUuid reloadToken READ reloadToken NOTIFY reloadTokenChanged)

public:
    static constexpr char LastDestinationKey[] = "lastDestination";
    static constexpr char MeetingCodePattern[] = "^[a-zA-Z]{3,4}-[a-zA-Z]{3,4}-[a-zA-Z]{3,4}$";
    static constexpr char AppScheme[] = "tavlo";

    // Starts at home, then restores the stored last destination when it is
    // restorable.
    explicit MeetRouter(KeyValueStore &defaults, QObject *parent = nullptr);

    static MeetRouter &instance();

    Destination destination() const { return m_destination; }
    QUuid reloadToken() const { return m_reloadToken; }

    // Assigns without touching the reload token; always persisted.
    void setDestination(const Destination &destination);

    // Replaces the reload token first when the URL is already shown.
    void join(const QUrl &url);
    // Replaces the reload token first when already at a new meeting.
    void newMeeting();
    void reload();
    void persistDestination();

    // Set by the toolbar while it is on screen.
    void setJoinFieldFocusProxy(std::function<void()> proxy) { m_joinFieldFocusProxy = std::move(proxy); }
    void clearJoinFieldFocusProxy() { m_joinFieldFocusProxy = nullptr; }
    bool hasJoinFieldFocusProxy() const { return bool(m_joinFieldFocusProxy); }
    // Runs the proxy when one is registered; returns whether it ran.
    bool focusJoinField();

    // Acts on a URL opened from outside (the tavlo scheme or a meeting link).
    // False when the URL names nothing Tavlo can show (it is then ignored).
    bool handleOpenURL(const QUrl &url);

    // The URL without a user name or password.
    static QUrl withoutCredentials(QUrl url);

    // The meeting URL a typed, pasted, dropped or scheme-carried text denotes.
    static std::optional<QUrl> normalizedMeetURL(const QString &text);

    static bool isMeetHost(const QString &host);
    static bool isMeetOrCalendarHost(const QUrl &url);
    // A page where a call can be: the Meet host with a meeting code as a
    // path segment (/abc-defg-hij, also under a prefix such as /_meet/).
    static bool isMeetingPage(const QUrl &url);
    static bool isRestorableDestination(const QUrl &url);

    // Parses text the way the link grammar does: strict parsing, no guessing.
    static std::optional<QUrl> parseUrl(const QString &text);

Q_SIGNALS:
    void destinationChanged(const Tavlo::Destination &destination);
    void reloadTokenChanged(const QUuid &token);

private:
    void replaceReloadToken();

    KeyValueStore &m_defaults;
    Destination m_destination = Destination::home();
    QUuid m_reloadToken = QUuid::createUuid();
    std::function<void()> m_joinFieldFocusProxy;
};

} // namespace Tavlo
