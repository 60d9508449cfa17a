/*
 * Reads and writes every preference through one table indexed by SettingsStore::Key. The
 * constructor fills the value array once through readInitial, which applies each entry's read
 * style and default. Each setter goes to assign, which converts the value to the style's type and
 * keeps it in memory. assign then emits the entry's own signal and valueAssigned, and finally
 * writes the value to the key-value store.
 */
#include "core/app/SettingsStore.h"

#include "core/app/CredentialsResource.h"
#include "core/app/KeyValueStore.h"
#include "core/app/Text.h"

#include <limits>

namespace Tavlo {
namespace {

enum class ReadStyle
{
    ClientID,       // a stored string (even empty), else the credentials resource, else empty
    NonEmptyString, // a stored non-empty string, else the default
    BoolValue,      // the lenient boolean reading; false when absent
    StoredBool,     // a stored boolean, else the default
    StoredInteger,  // a stored integer, else the default
};

struct SettingDef
{
    const char *key;
    ReadStyle style;
    QVariant fallback;
    // The per-setting change signal, called through this member pointer in assign.
    void (SettingsStore::*notify)();
};

// The one table of settings: stored name, how it is read, default, signal.
const std::array<SettingDef, SettingsStore::KeyCount> &settingTable()
{
    // Built on first call. The entries must follow the order of SettingsStore::Key, because the
    // constructor, keyName and assign all index the table by key number.
    static const std::array<SettingDef, SettingsStore::KeyCount> table{{
        {"googleClientID", ReadStyle::ClientID, QString(), &SettingsStore::googleClientIDChanged},
        {"defaultCalendarID", ReadStyle::NonEmptyString, QStringLiteral("primary"),
         &SettingsStore::defaultCalendarIDChanged},
        {"autoMuteOnJoin", ReadStyle::BoolValue, false, &SettingsStore::autoMuteOnJoinChanged},
        {"cameraOffOnJoin", ReadStyle::BoolValue, false, &SettingsStore::cameraOffOnJoinChanged},
        {"alwaysOnTopInCall", ReadStyle::BoolValue, false, &SettingsStore::alwaysOnTopInCallChanged},
        {"preventSleepInCall", ReadStyle::StoredBool, true, &SettingsStore::preventSleepInCallChanged},
        {"handleDroppedLinks", ReadStyle::StoredBool, true, &SettingsStore::handleDroppedLinksChanged},
        {"suppressNotificationBanner", ReadStyle::StoredBool, true,
         &SettingsStore::suppressNotificationBannerChanged},
        {"darkModeEnabled", ReadStyle::BoolValue, false, &SettingsStore::darkModeEnabledChanged},
        {"remindersEnabled", ReadStyle::StoredBool, true, &SettingsStore::remindersEnabledChanged},
        {"reminderLeadMinutes", ReadStyle::StoredInteger, 5, &SettingsStore::reminderLeadMinutesChanged},
        {"fullScreenRemindersEnabled", ReadStyle::BoolValue, false,
         &SettingsStore::fullScreenRemindersEnabledChanged},
        {"fullScreenLeadSeconds", ReadStyle::StoredInteger, 60, &SettingsStore::fullScreenLeadSecondsChanged},
        {"onboardingCompleted", ReadStyle::BoolValue, false, &SettingsStore::onboardingCompletedChanged},
        {"reminderNotificationsEnabled", ReadStyle::StoredBool, true,
         &SettingsStore::reminderNotificationsEnabledChanged},
        {"googleSignInAsFirefox", ReadStyle::StoredBool, true, &SettingsStore::googleSignInAsFirefoxChanged},
        // Only a stored true counts: no other value in the file grants a
        // device.
        {"meetCameraAllowed", ReadStyle::StoredBool, false, &SettingsStore::meetCameraAllowedChanged},
        {"meetMicrophoneAllowed", ReadStyle::StoredBool, false, &SettingsStore::meetMicrophoneAllowedChanged},
    }};
    return table;
}

} // namespace

SettingsStore::SettingsStore(KeyValueStore &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    // This object reads the key-value store only here. Changes made to it later by other code do
    // not reach m_values.
    for (int k = 0; k < KeyCount; ++k)
        m_values[k] = readInitial(Key(k));
}

SettingsStore &SettingsStore::instance()
{
    static SettingsStore *store = new SettingsStore(KeyValueStore::instance());
    return *store;
}

QString SettingsStore::keyName(Key key)
{
    return QString::fromLatin1(settingTable()[key].key);
}

QVariant SettingsStore::readInitial(Key key) const
{
    const SettingDef &def = settingTable()[key];
    const QString name = QString::fromLatin1(def.key);
    switch (def.style) {
    case ReadStyle::ClientID:
        // A stored empty string is kept and hides the resource value. Only an absent key falls
        // back to the credentials resource, and then to an empty string.
        if (auto stored = m_defaults.string(name))
            return *stored;
        return CredentialsResource::resourceCredential(QLatin1String(CredentialsResource::ClientIdKey))
            .value_or(QString());
    case ReadStyle::NonEmptyString: {
        const auto stored = m_defaults.string(name);
        // An empty stored string counts as absent, so an empty defaultCalendarID reads as
        // "primary".
        return (stored && !stored->isEmpty()) ? QVariant(*stored) : def.fallback;
    }
    case ReadStyle::BoolValue:
        // This style ignores the fallback column; the value is whatever boolValue gives, including
        // for an absent key.
        return m_defaults.boolValue(name);
    case ReadStyle::StoredBool:
        if (auto stored = m_defaults.storedBool(name))
            return *stored;
        return def.fallback;
    case ReadStyle::StoredInteger:
        // Integers outside int's range count as absent. A stored 3000000000 for
        // reminderLeadMinutes therefore reads as the default 5.
        if (auto stored = m_defaults.storedInteger(name); stored &&
                                                          *stored >= std::numeric_limits<int>::min() &&
                                                          *stored <= std::numeric_limits<int>::max())
            return int(*stored);
        return def.fallback;
    }
    // Reached only when a style has no case in the switch above.
    return def.fallback;
}

void SettingsStore::assign(Key key, const QVariant &value)
{
    const SettingDef &def = settingTable()[key];
    // The value is converted to the style's type. A string key keeps toString, a boolean key keeps
    // toBool, and an integer key keeps toInt, which gives 0 when the variant holds nothing
    // convertible.
    QVariant typed = value;
    QJsonValue stored;
    switch (def.style) {
    case ReadStyle::ClientID:
    case ReadStyle::NonEmptyString:
        typed = value.toString();
        stored = typed.toString();
        break;
    case ReadStyle::BoolValue:
    case ReadStyle::StoredBool:
        typed = value.toBool();
        stored = typed.toBool();
        break;
    case ReadStyle::StoredInteger:
        typed = value.toInt();
        stored = typed.toInt();
        break;
    }
    // The in-memory value is set before the signals, so handlers read the new value. The store is
    // written last, after every directly connected observer has run.
    m_values[key] = typed;
    (this->*def.notify)();
    Q_EMIT valueAssigned(key);
    m_defaults.setValue(QString::fromLatin1(def.key), stored);
}

bool SettingsStore::hasGoogleClientID() const
{
    // Trimming applies only to this test; the stored ID keeps any surrounding spaces.
    return !Text::trimmedSpacesAndTabs(googleClientID()).isEmpty();
}

} // namespace Tavlo
