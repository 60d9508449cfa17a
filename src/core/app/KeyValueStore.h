#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>

namespace Tavlo {

// The user's typed key-value store: one JSON file per user, so that a stored
// string is never mistaken for a boolean. Every change rewrites the file
// atomically. A file that cannot be parsed is moved aside (never overwritten)
// and the store starts empty.
class KeyValueStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyValueStore)

public:
    explicit KeyValueStore(QString filePath, QObject *parent = nullptr);

    // The per-user store: $XDG_CONFIG_HOME/tavlo/settings.json.
    static KeyValueStore &instance();
    static QString defaultFilePath();

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const { return m_values.contains(key); }
    QJsonValue value(const QString &key) const { return m_values.value(key); }
    void setValue(const QString &key, const QJsonValue &value);
    void remove(const QString &key);

    // Typed reads. Each yields nothing when the key is absent or holds a
    // value of another type.
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> storedBool(const QString &key) const;
    std::optional<qint64> storedInteger(const QString &key) const;
    std::optional<QJsonObject> object(const QString &key) const;

    // The lenient boolean reading: false when absent; numbers are true when
    // non-zero; strings are true when, after leading white space, sign and
    // zeros, they begin with Y, y, T, t or a digit 1-9.
    bool boolValue(const QString &key) const;

    // Name of the file a broken store was moved to, if that happened at load.
    QString quarantinedFilePath() const { return m_quarantinedPath; }
    // A broken store that could not be moved aside is never written over:
    // changes then last only for this run.
    bool isReadOnly() const { return m_readOnly; }

private:
    static constexpr int MaxQuarantineNames = 100;

    void load();
    bool save();

    QString m_filePath;
    QString m_quarantinedPath;
    bool m_readOnly = false;
    QJsonObject m_values;
};

} // namespace Tavlo
