#pragma once

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tavlo {

class KeyValueStore;

// The user's answers to reminders, kept across launches in the typed store:
// which occurrences are snoozed and until when, and which were dismissed for
// good. Both are keyed by the reminder key (see reminderKey). Nothing is
// cached here: every read goes to the store and every change rewrites the
// whole record, so two changes in a row never lose each other's work.
class ReminderRecords final
{
public:
    static constexpr char SnoozesKey[] = "reminderSnoozes_v1";
    static constexpr char DismissedKey[] = "reminderDismissed_v1";
    // Dismissals of occurrences that started longer ago than this are
    // forgotten when pruning.
    static constexpr qint64 DismissalRetentionSeconds = 86400;

    using SnoozeTable = QMap<QString, QDateTime>;

    explicit ReminderRecords(KeyValueStore &store) : m_store(store) {}

    KeyValueStore &store() const { return m_store; }

    // Empty when the record is absent, is not an object, or holds any value
    // that is not a number.
    SnoozeTable loadSnoozes() const;
    // Sets the snooze for the key, or removes it when no instant is given.
    void setSnooze(const QString &key, const std::optional<QDateTime> &until);

    // The stored dismissal keys in stored order; empty when the record is
    // absent or is not an array of strings.
    QStringList storedDismissals() const;
    QSet<QString> loadDismissals() const;
    void addDismissal(const QString &key);
    // Rewrites the record also when the key was not in it.
    void removeDismissal(const QString &key);
    // Keeps only the keys whose start (the number after the last "|") lies
    // less than a day before now; keys without such a number are dropped.
    void pruneDismissals(const QDateTime &now);

    // Whether a dismissal key survives pruning at now.
    static bool isRecentDismissal(const QString &key, const QDateTime &now);

private:
    void writeSnoozes(const SnoozeTable &table);
    void writeDismissals(const QStringList &keys);

    KeyValueStore &m_store;
};

} // namespace Tavlo
