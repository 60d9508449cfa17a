/*
 * Declares the preference object shared across the program. It holds one QVariant per key in
 * m_values, with typed getters and setters over that array. It has one change signal per setting,
 * plus valueAssigned, which carries the key. Getters only read the array and never touch the
 * key-value store. Every setter goes through assign, which emits both signals and then writes the
 * value out. hasGoogleClientID is derived from the client ID, so it shares googleClientIDChanged
 * as its notify signal.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <array>

namespace Tavlo {

class KeyValueStore;

// The user's preferences, read once from the key-value store when the store
// is created and written back on every assignment. Observers are told on
// every assignment, also of an unchanged value.
class SettingsStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsStore)

    Q_PROPERTY(
        QString googleClientID READ googleClientID WRITE setGoogleClientID NOTIFY googleClientIDChanged)
    Q_PROPERTY(QString defaultCalendarID READ defaultCalendarID WRITE setDefaultCalendarID NOTIFY
                   defaultCalendarIDChanged)
    Q_PROPERTY(bool autoMuteOnJoin READ autoMuteOnJoin WRITE setAutoMuteOnJoin NOTIFY autoMuteOnJoinChanged)
    Q_PROPERTY(
        bool cameraOffOnJoin READ cameraOffOnJoin WRITE setCameraOffOnJoin NOTIFY cameraOffOnJoinChanged)
    Q_PROPERTY(bool alwaysOnTopInCall READ alwaysOnTopInCall WRITE setAlwaysOnTopInCall NOTIFY
                   alwaysOnTopInCallChanged)
    Q_PROPERTY(bool preventSleepInCall READ preventSleepInCall WRITE setPreventSleepInCall NOTIFY
                   preventSleepInCallChanged)
    Q_PROPERTY(bool handleDroppedLinks READ handleDroppedLinks WRITE setHandleDroppedLinks NOTIFY
                   handleDroppedLinksChanged)
    Q_PROPERTY(bool suppressNotificationBanner READ suppressNotificationBanner WRITE
                   setSuppressNotificationBanner NOTIFY suppressNotificationBannerChanged)
    Q_PROPERTY(
        bool darkModeEnabled READ darkModeEnabled WRITE setDarkModeEnabled NOTIFY darkModeEnabledChanged)
    Q_PROPERTY(
        bool remindersEnabled READ remindersEnabled WRITE setRemindersEnabled NOTIFY remindersEnabledChanged)
    Q_PROPERTY(int reminderLeadMinutes READ reminderLeadMinutes WRITE setReminderLeadMinutes NOTIFY
                   reminderLeadMinutesChanged)
    Q_PROPERTY(bool fullScreenRemindersEnabled READ fullScreenRemindersEnabled WRITE
                   setFullScreenRemindersEnabled NOTIFY fullScreenRemindersEnabledChanged)
    Q_PROPERTY(int fullScreenLeadSeconds READ fullScreenLeadSeconds WRITE setFullScreenLeadSeconds NOTIFY
                   fullScreenLeadSecondsChanged)
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted WRITE setOnboardingCompleted NOTIFY
                   onboardingCompletedChanged)
    Q_PROPERTY(bool reminderNotificationsEnabled READ reminderNotificationsEnabled WRITE
                   setReminderNotificationsEnabled NOTIFY reminderNotificationsEnabledChanged)
    Q_PROPERTY(bool googleSignInAsFirefox READ googleSignInAsFirefox WRITE setGoogleSignInAsFirefox NOTIFY
                   googleSignInAsFirefoxChanged)
    Q_PROPERTY(bool meetCameraAllowed READ meetCameraAllowed WRITE setMeetCameraAllowed NOTIFY
                   meetCameraAllowedChanged)
    Q_PROPERTY(bool meetMicrophoneAllowed READ meetMicrophoneAllowed WRITE setMeetMicrophoneAllowed NOTIFY
                   meetMicrophoneAllowedChanged)
    Q_PROPERTY(bool hasGoogleClientID READ hasGoogleClientID NOTIFY googleClientIDChanged)

public:
    // Keys in declaration order; the table in SettingsStore.cpp gives each
    // its stored name, how it is read and its default.
    enum Key
    {
        // Key values index m_values and the settings table. A new key needs an entry at the same
        // position in the table, plus a getter, a setter and a signal.
        GoogleClientID,
        DefaultCalendarID,
        AutoMuteOnJoin,
        CameraOffOnJoin,
        AlwaysOnTopInCall,
        PreventSleepInCall,
        HandleDroppedLinks,
        SuppressNotificationBanner,
        DarkModeEnabled,
        RemindersEnabled,
        ReminderLeadMinutes,
        FullScreenRemindersEnabled,
        FullScreenLeadSeconds,
        OnboardingCompleted,
        ReminderNotificationsEnabled,
        GoogleSignInAsFirefox,
        MeetCameraAllowed,
        MeetMicrophoneAllowed,
        // Not a setting: it sizes m_values and the table, and the constructor's loop stops at it.
        KeyCount
    };
    // Gives Key's values names in the meta-object system, so the key can be used in signals and
    // property code by name.
    Q_ENUM(Key)

    explicit SettingsStore(KeyValueStore &defaults, QObject *parent = nullptr);

    // Built on first use over the shared key-value store and never deleted.
    static SettingsStore &instance();
    // Returns the stored name from the table; ReminderLeadMinutes gives "reminderLeadMinutes".
    static QString keyName(Key key);

    // Gives callers the same key-value store that this object writes to.
    KeyValueStore &defaults() const { return m_defaults; }

    // Getters return the in-memory copy. A value written straight into the key-value store after
    // construction is not seen here.
    QString googleClientID() const { return m_values[GoogleClientID].toString(); }
    QString defaultCalendarID() const { return m_values[DefaultCalendarID].toString(); }
    bool autoMuteOnJoin() const { return m_values[AutoMuteOnJoin].toBool(); }
    bool cameraOffOnJoin() const { return m_values[CameraOffOnJoin].toBool(); }
    bool alwaysOnTopInCall() const { return m_values[AlwaysOnTopInCall].toBool(); }
    bool preventSleepInCall() const { return m_values[PreventSleepInCall].toBool(); }
    bool handleDroppedLinks() const { return m_values[HandleDroppedLinks].toBool(); }
    bool suppressNotificationBanner() const { return m_values[SuppressNotificationBanner].toBool(); }
    bool darkModeEnabled() const { return m_values[DarkModeEnabled].toBool(); }
    bool remindersEnabled() const { return m_values[RemindersEnabled].toBool(); }
    // Assignments are not range-checked. At start, any stored integer that fits in an int is taken
    // as it is.
    int reminderLeadMinutes() const { return m_values[ReminderLeadMinutes].toInt(); }
    bool fullScreenRemindersEnabled() const { return m_values[FullScreenRemindersEnabled].toBool(); }
    // 60 when the store holds no usable integer for this key.
    int fullScreenLeadSeconds() const { return m_values[FullScreenLeadSeconds].toInt(); }
    bool onboardingCompleted() const { return m_values[OnboardingCompleted].toBool(); }
    // Reminders also go to the desktop's notification service.
    bool reminderNotificationsEnabled() const { return m_values[ReminderNotificationsEnabled].toBool(); }
    // Google's account pages see Firefox, whose sign-in Google accepts.
    bool googleSignInAsFirefox() const { return m_values[GoogleSignInAsFirefox].toBool(); }
    // Tavlo's record of the meeting host's camera and microphone answers:
    // true once Tavlo has given the meeting page the device. The web engine
    // forgets these answers when Tavlo ends; the record lets the page find
    // them again at the next launch (docs/qt-versions.md).
    bool meetCameraAllowed() const { return m_values[MeetCameraAllowed].toBool(); }
    // Like the camera record, this is false unless true was stored or assigned.
    bool meetMicrophoneAllowed() const { return m_values[MeetMicrophoneAllowed].toBool(); }

    // True when the client ID is not empty after trimming spaces and tabs
    // (line breaks count as content).
    bool hasGoogleClientID() const;

    // Every setter assigns even when the value equals the current one, so the signals fire and the
    // store is written each time.
    void setGoogleClientID(const QString &value) { assign(GoogleClientID, value); }
    void setDefaultCalendarID(const QString &value) { assign(DefaultCalendarID, value); }
    void setAutoMuteOnJoin(bool value) { assign(AutoMuteOnJoin, value); }
    void setCameraOffOnJoin(bool value) { assign(CameraOffOnJoin, value); }
    void setAlwaysOnTopInCall(bool value) { assign(AlwaysOnTopInCall, value); }
    void setPreventSleepInCall(bool value) { assign(PreventSleepInCall, value); }
    void setHandleDroppedLinks(bool value) { assign(HandleDroppedLinks, value); }
    void setSuppressNotificationBanner(bool value) { assign(SuppressNotificationBanner, value); }
    void setDarkModeEnabled(bool value) { assign(DarkModeEnabled, value); }
    void setRemindersEnabled(bool value) { assign(RemindersEnabled, value); }
    // Zero and negative minutes are kept and stored as given.
    void setReminderLeadMinutes(int value) { assign(ReminderLeadMinutes, value); }
    void setFullScreenRemindersEnabled(bool value) { assign(FullScreenRemindersEnabled, value); }
    void setFullScreenLeadSeconds(int value) { assign(FullScreenLeadSeconds, value); }
    void setOnboardingCompleted(bool value) { assign(OnboardingCompleted, value); }
    void setReminderNotificationsEnabled(bool value) { assign(ReminderNotificationsEnabled, value); }
    void setGoogleSignInAsFirefox(bool value) { assign(GoogleSignInAsFirefox, value); }
    // Assigning false writes false, which reads the same as a record that was never written.
    void setMeetCameraAllowed(bool value) { assign(MeetCameraAllowed, value); }
    void setMeetMicrophoneAllowed(bool value) { assign(MeetMicrophoneAllowed, value); }

    // Generic access by key, for code that walks the table.
    QVariant value(Key key) const { return m_values[key]; }
    // Converts the value to the key's type before keeping it. An int passed for a boolean key is
    // kept as a bool, and a string passed for an integer key goes through toInt.
    void assign(Key key, const QVariant &value);

Q_SIGNALS:
    // Each of these is named in the table's notify column and is emitted from assign before
    // valueAssigned.
    void googleClientIDChanged();
    void defaultCalendarIDChanged();
    void autoMuteOnJoinChanged();
    void cameraOffOnJoinChanged();
    void alwaysOnTopInCallChanged();
    void preventSleepInCallChanged();
    void handleDroppedLinksChanged();
    void suppressNotificationBannerChanged();
    void darkModeEnabledChanged();
    void remindersEnabledChanged();
    void reminderLeadMinutesChanged();
    void fullScreenRemindersEnabledChanged();
    void fullScreenLeadSecondsChanged();
    void onboardingCompletedChanged();
    void reminderNotificationsEnabledChanged();
    void googleSignInAsFirefoxChanged();
    void meetCameraAllowedChanged();
    void meetMicrophoneAllowedChanged();
    // Told after any assignment, with the key that was assigned.
    void valueAssigned(Tavlo::SettingsStore::Key key);

private:
    // Applies the table's read style for one key; only the constructor calls it.
    QVariant readInitial(Key key) const;

    // A reference, so the store passed to the constructor must outlive this object.
    KeyValueStore &m_defaults;
    // Filled for every key by the constructor, so every index below KeyCount holds a value from
    // then on.
    std::array<QVariant, KeyCount> m_values;
};

} // namespace Tavlo
