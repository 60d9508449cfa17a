#include "core/reminders/ReminderRecords.h"

#include "core/app/KeyValueStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

// Debug lines only on request: a broken record is read on every pass.
Q_LOGGING_CATEGORY(lcRecords, "tavlo.reminders.records", QtInfoMsg)

namespace Tavlo {
namespace {

// Seconds since 1970 beyond this lie outside any date the app deals in; they
// are clamped so that the conversion to milliseconds cannot overflow.
constexpr double MaxAbsSeconds = 8.64e12;

QDateTime instantFromSeconds(double seconds)
{
    const double clamped = std::clamp(seconds, -MaxAbsSeconds, MaxAbsSeconds);
    return QDateTime::fromMSecsSinceEpoch(std::llround(clamped * 1000.0), QTimeZone::utc());
}

double secondsFromInstant(const QDateTime &instant)
{
    return double(instant.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

ReminderRecords::SnoozeTable ReminderRecords::loadSnoozes() const
{
    SnoozeTable table;
    const QJsonValue stored = m_store.value(QLatin1String(SnoozesKey));
    if (!stored.isObject())
        return table;
    const QJsonObject object = stored.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One bad value makes the whole table unreadable rather than half-read.
        if (!it.value().isDouble()) {
            qCDebug(lcRecords, "the snooze record holds a value that is not a number; reading it as empty");
            return {};
        }
        table.insert(it.key(), instantFromSeconds(it.value().toDouble()));
    }
    return table;
}

void ReminderRecords::setSnooze(const QString &key, const std::optional<QDateTime> &until)
{
    SnoozeTable table = loadSnoozes();
    if (until)
        table.insert(key, *until);
    else
        table.remove(key);
    writeSnoozes(table);
}

void ReminderRecords::writeSnoozes(const SnoozeTable &table)
{
    QJsonObject object;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        object.insert(it.key(), secondsFromInstant(it.value()));
    m_store.setValue(QLatin1String(SnoozesKey), object);
}

QStringList ReminderRecords::storedDismissals() const
{
    const QJsonValue stored = m_store.value(QLatin1String(DismissedKey));
    if (!stored.isArray())
        return {};
    QStringList keys;
    const QJsonArray array = stored.toArray();
    keys.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isString()) {
            qCDebug(lcRecords, "the dismissal record holds a value that is not a text; reading it as empty");
            return {};
        }
        keys.append(element.toString());
    }
    return keys;
}

QSet<QString> ReminderRecords::loadDismissals() const
{
    const QStringList keys = storedDismissals();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

void ReminderRecords::addDismissal(const QString &key)
{
    QStringList keys = storedDismissals();
    keys.removeDuplicates();
    if (!keys.contains(key))
        keys.append(key);
    writeDismissals(keys);
}

void ReminderRecords::removeDismissal(const QString &key)
{
    QStringList keys = storedDismissals();
    keys.removeDuplicates();
    keys.removeAll(key);
    writeDismissals(keys);
}

bool ReminderRecords::isRecentDismissal(const QString &key, const QDateTime &now)
{
    const QStringList pieces = key.split(u'|', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return false;
    bool isNumber = false;
    const double start = pieces.last().toDouble(&isNumber);
    if (!isNumber)
        return false;
    // A NaN start compares false and is dropped with the old ones.
    return start > secondsFromInstant(now) - double(DismissalRetentionSeconds);
}

void ReminderRecords::pruneDismissals(const QDateTime &now)
{
    // With no record there is nothing to prune; writing an empty one would
    // only make an absent record present.
    if (!m_store.contains(QLatin1String(DismissedKey)))
        return;
    QStringList keys = storedDismissals();
    keys.removeDuplicates();
    keys.removeIf([&now](const QString &key) { return !isRecentDismissal(key, now); });
    writeDismissals(keys);
}

void ReminderRecords::writeDismissals(const QStringList &keys)
{
    m_store.setValue(QLatin1String(DismissedKey), QJsonArray::fromStringList(keys));
}

} // namespace Tavlo
