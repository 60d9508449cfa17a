#include "core/calendar/TimeZoneName.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

namespace Tavlo::TimeZoneName {

namespace {
const QString &zoneDatabaseFolder()
{
    static const QString folder = qEnvironmentVariable("TZDIR", QStringLiteral("/usr/share/zoneinfo"));
    return folder;
}

bool isKnownZone(const QString &name)
{
    if (QTimeZone::isTimeZoneIdAvailable(name.toUtf8()))
        return true;
    // Qt lists only the zones of zone.tab; links such as Etc/UTC are names
    // of the database too.
    return QFileInfo(zoneDatabaseFolder() + u'/' + name).isFile();
}
} // namespace

QString nameIn(const QString &text)
{
    QString name = text.trimmed();
    if (name.startsWith(u':'))
        name.remove(0, 1);
    const QLatin1String marker("zoneinfo/");
    if (const qsizetype at = name.lastIndexOf(marker); at >= 0)
        name = name.mid(at + marker.size());
    // The database's alternative trees hold the same names.
    for (const QLatin1String tree : {QLatin1String("posix/"), QLatin1String("right/")}) {
        if (name.startsWith(tree))
            name = name.mid(tree.size());
    }
    // Area/Location names: no rule text (digits after letters are allowed,
    // as in Etc/GMT+5, but never commas or colons), no path climbing.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$"));
    return shape.match(name).hasMatch() ? name : QString();
}

QString choose(const QString &systemZoneId, const QString &localtimeTarget,
               const std::function<bool(const QString &name)> &isKnown)
{
    for (const QString &candidate : {nameIn(systemZoneId), nameIn(localtimeTarget)}) {
        if (!candidate.isEmpty() && isKnown(candidate))
            return candidate;
    }
    return QStringLiteral("UTC");
}

QString forRequests()
{
    return choose(QString::fromUtf8(QTimeZone::systemTimeZoneId()),
                  QFile::symLinkTarget(QStringLiteral("/etc/localtime")), &isKnownZone);
}

} // namespace Tavlo::TimeZoneName
