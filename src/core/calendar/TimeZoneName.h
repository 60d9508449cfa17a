#pragma once

#include <QString>

#include <functional>

namespace Tavlo::TimeZoneName {

// The IANA name (such as Europe/Berlin) of the zone the user's clock runs
// in, as the calendar API wants it with an event's times. TZ may hold a
// POSIX rule or a file path rather than a name, so: the system zone's ID
// when it is a known IANA name (or a path into the zone database), else the
// zone /etc/localtime links to, else "UTC".
QString forRequests();

// The same choice, from the system zone's ID and the target of
// /etc/localtime's link (empty when it is no link); isKnown tells whether
// the zone database has a zone of that name.
QString choose(const QString &systemZoneId, const QString &localtimeTarget,
               const std::function<bool(const QString &name)> &isKnown);

// The zone name in a path into the zone database
// ("/usr/share/zoneinfo/posix/Europe/Berlin" gives Europe/Berlin), or the
// text itself when it holds no such path; empty when it cannot be a name.
QString nameIn(const QString &text);

} // namespace Tavlo::TimeZoneName
