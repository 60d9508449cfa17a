/*
 * Keeps the user's settings as one JSON object in memory. The object is loaded from the file at
 * construction and written back whole after each change. setValue and remove change the object and
 * then call save, which writes through QSaveFile with owner-only permissions. load treats a
 * missing file as empty and moves an unparsable one aside under a timestamped name; if that move
 * fails, it marks the store read-only so that save never replaces the file. The typed readers
 * return nothing on a type mismatch, while boolValue accepts numbers and strings leniently.
 */
#include "core/app/KeyValueStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

Q_LOGGING_CATEGORY(lcStore, "tavlo.settings")

namespace Tavlo {

KeyValueStore::KeyValueStore(QString filePath, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    load();
}

KeyValueStore &KeyValueStore::instance()
{
    // The store is created on first use and never destroyed, so it cannot be gone when another
    // static object's destructor uses it.
    static KeyValueStore *store = new KeyValueStore(defaultFilePath());
    return *store;
}

QString KeyValueStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tavlo/settings.json");
}

void KeyValueStore::load()
{
    QFile file(m_filePath);
    // A missing file is a first run: the store stays empty and no file is written until the first
    // change.
    if (!file.exists())
        return;
    // An existing file that cannot be opened is neither moved aside nor marked read-only.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStore, "cannot read settings file %s: %s; starting on defaults",
                  qUtf8Printable(m_filePath), qUtf8Printable(file.errorString()));
        return;
    }
    const QByteArray data = file.readAll();
    file.close();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A valid JSON document whose root is an array or a scalar counts as unreadable too, and goes
    // down the quarantine path.
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object();
        return;
    }

    // Keep the unreadable file for the user instead of writing over it. An
    // earlier one may be kept under the same name (two broken starts in one
    // second): never replace it either. QFile::rename does not overwrite.
    const QString stamp = m_filePath + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmss"));
    // Attempt 1 uses the plain stamp; later attempts add "-2" to "-100", as in
    // settings.json.unreadable-<stamp>-2.
    for (int attempt = 1; attempt <= MaxQuarantineNames; ++attempt) {
        const QString aside = attempt == 1 ? stamp : stamp + u'-' + QString::number(attempt);
        if (QFile::rename(m_filePath, aside)) {
            m_quarantinedPath = aside;
            qCWarning(lcStore,
                      "settings file %s could not be parsed (%s); kept it as %s and started on defaults",
                      qUtf8Printable(m_filePath), qUtf8Printable(error.errorString()), qUtf8Printable(aside));
            return;
        }
        // If the rename failed and the target name does not exist, the failure was not a name
        // clash, for example because the folder cannot be written. Trying other names would not
        // help.
        if (!QFileInfo::exists(aside))
            break;
    }
    // Writing now would replace the only copy of the user's settings.
    m_readOnly = true;
    qCWarning(lcStore,
              "settings file %s could not be parsed and could not be moved aside; started on defaults, "
              "and changes are not saved in this run",
              qUtf8Printable(m_filePath));
}

bool KeyValueStore::save()
{
    if (m_readOnly)
        return false;
    // Creates the config folder on the first save. Its result is not checked, because open below
    // reports the failure.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStore, "cannot write settings file %s: %s", qUtf8Printable(m_filePath),
                  qUtf8Printable(file.errorString()));
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcStore, "cannot write settings file %s: %s", qUtf8Printable(m_filePath),
                  qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}

void KeyValueStore::setValue(const QString &key, const QJsonValue &value)
{
    // An undefined value means removal, so no key is ever stored with an undefined value.
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    m_values.insert(key, value);
    // save's result is not used here. If the save fails, the change still holds in memory for this
    // run.
    save();
}

void KeyValueStore::remove(const QString &key)
{
    // Removing an absent key does not rewrite the file.
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    save();
}

std::optional<QString> KeyValueStore::string(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> KeyValueStore::storedBool(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> KeyValueStore::storedInteger(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    // The 9.0e15 limit keeps values below 2^53 (about 9.007e15), where every integer is exact in a
    // double. So 3.0 gives 3, while 2.5, NaN or 1e16 give nothing.
    const double d = v.toDouble();
    // JSON has one number type; only whole numbers in range count as integers.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

std::optional<QJsonObject> KeyValueStore::object(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

bool KeyValueStore::boolValue(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0.0;
    if (!v.isString())
        return false;
    const QString text = v.toString();
    // "  +007" skips the spaces, the sign and the zeros, reaches '7' and is true. "-0" and "" run
    // out of characters and are false. " no" stops at 'n' and is false.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace Tavlo
