/*
 * A small value type naming what the main window shows: one of four kinds, with a URL stored only
 * for joining a meeting. The constructor is private, so values come only from the named factories
 * or from the default, which is Home. Q_DECLARE_METATYPE lets a Destination be held in a QVariant.
 */
#pragma once

#include <QMetaType>
#include <QUrl>

namespace Tavlo {

// What the main window shows.
class Destination final
{
public:
    enum class Kind
    {
        Join,
        Home,
        NewMeeting,
        Calendar
    };

    static Destination join(const QUrl &url) { return Destination(Kind::Join, url); }
    static Destination home() { return Destination(Kind::Home, {}); }
    static Destination newMeeting() { return Destination(Kind::NewMeeting, {}); }
    static Destination calendar() { return Destination(Kind::Calendar, {}); }

    Destination() = default; // home

    Kind kind() const { return m_kind; }
    QUrl url() const;

    // Equal when of the same kind and, for join, with the same absolute text.
    friend bool operator==(const Destination &a, const Destination &b)
    {
        // For the other kinds the stored URL is empty and is ignored. Join URLs are compared by
        // their fully encoded text.
        return a.m_kind == b.m_kind &&
               (a.m_kind != Kind::Join ||
                a.m_joinUrl.toString(QUrl::FullyEncoded) == b.m_joinUrl.toString(QUrl::FullyEncoded));
    }

    static QUrl homeUrl();
    static QUrl newMeetingUrl();
    static QUrl calendarUrl();

private:
    // The URL is kept only by join; the other factories pass an empty one.
    Destination(Kind kind, QUrl url) : m_kind(kind), m_joinUrl(std::move(url)) {}

    Kind m_kind = Kind::Home;
    QUrl m_joinUrl;
};

} // namespace Tavlo

Q_DECLARE_METATYPE(Tavlo::Destination)
