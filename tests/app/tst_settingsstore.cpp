#include "core/app/CredentialsResource.h"
#include "core/app/KeyValueStore.h"
#include "core/app/SettingsStore.h"
#include "support/TempUserDirs.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Tavlo;
using namespace Qt::StringLiterals;

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    Test::TempUserDirs m_dirs;
    int m_counter = 0;

    QString nextStorePath() { return m_dirs.root() + QStringLiteral("/store-%1.json").arg(++m_counter); }

    QString credentialsFile() const
    {
        return m_dirs.dataHome() + QStringLiteral("/tavlo/GoogleCredentials.plist");
    }

    void writeCredentials(const QMap<QString, QString> &values)
    {
        QDir().mkpath(m_dirs.dataHome() + QStringLiteral("/tavlo"));
        QVERIFY(PropertyList::writeStringDictionary(credentialsFile(), values));
    }

    void writeRaw(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private Q_SLOTS:
    void cleanup() { QFile::remove(credentialsFile()); }

    void defaultsOnAFreshStore()
    {
        KeyValueStore defaults(nextStorePath());
        SettingsStore settings(defaults);
        QCOMPARE(settings.googleClientID(), QString());
        QCOMPARE(settings.defaultCalendarID(), u"primary"_s);
        QCOMPARE(settings.autoMuteOnJoin(), false);
        QCOMPARE(settings.cameraOffOnJoin(), false);
        QCOMPARE(settings.alwaysOnTopInCall(), false);
        QCOMPARE(settings.preventSleepInCall(), true);
        QCOMPARE(settings.handleDroppedLinks(), true);
        QCOMPARE(settings.suppressNotificationBanner(), true);
        QCOMPARE(settings.darkModeEnabled(), false);
        QCOMPARE(settings.remindersEnabled(), true);
        QCOMPARE(settings.reminderLeadMinutes(), 5);
        QCOMPARE(settings.fullScreenRemindersEnabled(), false);
        QCOMPARE(settings.fullScreenLeadSeconds(), 60);
        QCOMPARE(settings.onboardingCompleted(), false);
        QCOMPARE(settings.reminderNotificationsEnabled(), true);
        QCOMPARE(settings.googleSignInAsFirefox(), true);
        QCOMPARE(settings.meetCameraAllowed(), false);
        QCOMPARE(settings.meetMicrophoneAllowed(), false);
        QVERIFY(!settings.hasGoogleClientID());
    }

    // How a stored value of each shape is read for a key of each reading style.
    void storedValues_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QVariant>("expected");

        using S = SettingsStore;
        QTest::newRow("text where a stored bool is wanted")
            << int(S::PreventSleepInCall) << QJsonValue(u"no"_s) << QVariant(true);
        QTest::newRow("number where a stored bool is wanted")
            << int(S::RemindersEnabled) << QJsonValue(0) << QVariant(true);
        QTest::newRow("stored false") << int(S::HandleDroppedLinks) << QJsonValue(false) << QVariant(false);
        QTest::newRow("lenient reading of YES")
            << int(S::DarkModeEnabled) << QJsonValue(u"YES"_s) << QVariant(true);
        QTest::newRow("lenient reading of '  +01'")
            << int(S::AutoMuteOnJoin) << QJsonValue(u"  +01"_s) << QVariant(true);
        QTest::newRow("lenient reading of 'no'")
            << int(S::AutoMuteOnJoin) << QJsonValue(u"no"_s) << QVariant(false);
        QTest::newRow("lenient reading of a number")
            << int(S::CameraOffOnJoin) << QJsonValue(2) << QVariant(true);
        QTest::newRow("lenient reading of an object")
            << int(S::OnboardingCompleted) << QJsonValue(QJsonObject()) << QVariant(false);
        QTest::newRow("integer") << int(S::ReminderLeadMinutes) << QJsonValue(0) << QVariant(0);
        QTest::newRow("negative integer")
            << int(S::FullScreenLeadSeconds) << QJsonValue(-30) << QVariant(-30);
        QTest::newRow("fraction is not an integer")
            << int(S::ReminderLeadMinutes) << QJsonValue(2.5) << QVariant(5);
        QTest::newRow("text is not an integer")
            << int(S::FullScreenLeadSeconds) << QJsonValue(u"30"_s) << QVariant(60);
        QTest::newRow("bool is not an integer")
            << int(S::ReminderLeadMinutes) << QJsonValue(true) << QVariant(5);
        QTest::newRow("out of range integer")
            << int(S::ReminderLeadMinutes) << QJsonValue(1e12) << QVariant(5);
        QTest::newRow("empty calendar ID")
            << int(S::DefaultCalendarID) << QJsonValue(u""_s) << QVariant(u"primary"_s);
        QTest::newRow("calendar ID") << int(S::DefaultCalendarID) << QJsonValue(u"team@example.com"_s)
                                     << QVariant(u"team@example.com"_s);
        QTest::newRow("calendar ID of the wrong type")
            << int(S::DefaultCalendarID) << QJsonValue(7) << QVariant(u"primary"_s);
        // Only Tavlo's own record of a grant gives Meet a device.
        QTest::newRow("camera allowed") << int(S::MeetCameraAllowed) << QJsonValue(true) << QVariant(true);
        QTest::newRow("text does not allow the camera")
            << int(S::MeetCameraAllowed) << QJsonValue(u"yes"_s) << QVariant(false);
        QTest::newRow("number does not allow the microphone")
            << int(S::MeetMicrophoneAllowed) << QJsonValue(1) << QVariant(false);
    }

    void storedValues()
    {
        QFETCH(int, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QVariant, expected);

        KeyValueStore defaults(nextStorePath());
        defaults.setValue(SettingsStore::keyName(SettingsStore::Key(key)), stored);
        SettingsStore settings(defaults);
        QCOMPARE(settings.value(SettingsStore::Key(key)), expected);
    }

    void assignmentsPersistAcrossARestart()
    {
        const QString path = nextStorePath();
        {
            KeyValueStore defaults(path);
            SettingsStore settings(defaults);
            settings.setReminderLeadMinutes(0);
            settings.setDarkModeEnabled(true);
            settings.setPreventSleepInCall(false);
            settings.setDefaultCalendarID(u"work"_s);
            settings.setFullScreenLeadSeconds(-5); // not clamped
        }
        KeyValueStore defaults(path);
        SettingsStore settings(defaults);
        QCOMPARE(settings.reminderLeadMinutes(), 0);
        QCOMPARE(settings.darkModeEnabled(), true);
        QCOMPARE(settings.preventSleepInCall(), false);
        QCOMPARE(settings.defaultCalendarID(), u"work"_s);
        QCOMPARE(settings.fullScreenLeadSeconds(), -5);

        // Stored with their own types, so other readers see them typed too.
        QVERIFY(defaults.value(u"reminderLeadMinutes"_s).isDouble());
        QVERIFY(defaults.value(u"darkModeEnabled"_s).isBool());
        QVERIFY(defaults.value(u"defaultCalendarID"_s).isString());
    }

    void everyAssignmentNotifies()
    {
        KeyValueStore defaults(nextStorePath());
        SettingsStore settings(defaults);
        QSignalSpy spy(&settings, &SettingsStore::remindersEnabledChanged);
        settings.setRemindersEnabled(true); // same value as before
        settings.setRemindersEnabled(true);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(defaults.storedBool(u"remindersEnabled"_s), std::optional<bool>(true));
    }

    void clientIDFromTheCredentialsResource()
    {
        writeCredentials(
            {{u"GOOGLE_CLIENT_ID"_s, u"resource-id.apps"_s}, {u"GOOGLE_CLIENT_SECRET"_s, u"s"_s}});
        KeyValueStore defaults(nextStorePath());
        SettingsStore settings(defaults);
        QCOMPARE(settings.googleClientID(), u"resource-id.apps"_s);
        QVERIFY(settings.hasGoogleClientID());
    }

    void storedEmptyClientIDWinsOverTheResource()
    {
        writeCredentials({{u"GOOGLE_CLIENT_ID"_s, u"resource-id.apps"_s}});
        KeyValueStore defaults(nextStorePath());
        defaults.setValue(u"googleClientID"_s, u""_s);
        SettingsStore settings(defaults);
        QCOMPARE(settings.googleClientID(), QString());
    }

    void resourceCredential_data()
    {
        QTest::addColumn<QByteArray>("file");  // empty: no file
        QTest::addColumn<QString>("expected"); // empty: nothing

        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
        QTest::newRow("no file") << QByteArray() << "";
        QTest::newRow("string member")
            << head + "<dict><key>GOOGLE_CLIENT_SECRET</key><string>abc</string></dict></plist>"
            << "abc";
        QTest::newRow("empty string")
            << head + "<dict><key>GOOGLE_CLIENT_SECRET</key><string></string></dict></plist>"
            << "";
        QTest::newRow("not a string")
            << head + "<dict><key>GOOGLE_CLIENT_SECRET</key><integer>5</integer></dict></plist>"
            << "";
        QTest::newRow("after other members")
            << head + "<dict><key>A</key><array><string>x</string></array><key>B</key><true/>"
                      "<key>GOOGLE_CLIENT_SECRET</key><string>s3</string></dict></plist>"
            << "s3";
        QTest::newRow("root is an array")
            << head + "<array><string>GOOGLE_CLIENT_SECRET</string></array></plist>"
            << "";
        QTest::newRow("not XML") << QByteArray("GOOGLE_CLIENT_SECRET=abc") << "";
        QTest::newRow("truncated") << head + "<dict><key>GOOGLE_CLIENT_SECRET</key><string>abc"
                                   << "";
    }

    void resourceCredential()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        if (!file.isEmpty()) {
            QDir().mkpath(m_dirs.dataHome() + QStringLiteral("/tavlo"));
            writeRaw(credentialsFile(), file);
        }
        const auto value = CredentialsResource::resourceCredential(u"GOOGLE_CLIENT_SECRET"_s);
        QCOMPARE(value.value_or(QString()), expected);
        QCOMPARE(value.has_value(), !expected.isEmpty());
    }

    // What the credential embedding writes must read back to exactly the
    // values whose lengths it reported.
    void writtenPropertyListReadsBack_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("markup characters") << u"id <&> \"quoted\" ]]>"_s;
        QTest::newRow("non-ASCII") << u"sécret \U0001F600"_s;
        QTest::newRow("carriage return") << u"line\rline"_s;
        QTest::newRow("CR LF") << u"line\r\nline\r"_s;
        QTest::newRow("tab and line feed") << u"\ta\nb\n"_s;
        QTest::newRow("spaces around") << u"  padded  "_s;
        QTest::newRow("empty") << QString();
    }

    void writtenPropertyListReadsBack()
    {
        QFETCH(QString, secret);
        const QString path = m_dirs.root() + QStringLiteral("/roundtrip.plist");
        const QMap<QString, QString> values{{u"GOOGLE_CLIENT_ID"_s, u"client.apps"_s},
                                            {u"GOOGLE_CLIENT_SECRET"_s, secret}};
        QVERIFY(PropertyList::writeStringDictionary(path, values));
        QCOMPARE(PropertyList::readStringDictionary(path), std::optional(values));
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // XML cannot hold these in any form: the file is not written rather than
    // written with the characters dropped.
    void unholdableTextIsRefused_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("control character") << u"abc\u0001def"_s;
        QTest::newRow("escape") << u"\x1b[0m"_s;
        QTest::newRow("nul") << QString(QChar(0));
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
        QTest::newRow("non-character") << QString(QChar(0xFFFE));
    }

    void unholdableTextIsRefused()
    {
        QFETCH(QString, secret);
        const QString path = m_dirs.root() + QStringLiteral("/refused.plist");
        QFile::remove(path);
        QString error;
        QVERIFY(!PropertyList::writeStringDictionary(path, {{u"GOOGLE_CLIENT_SECRET"_s, secret}}, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void hasGoogleClientID_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("has");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces and tabs") << " \t " << false;
        QTest::newRow("line break counts") << " \n " << true;
        QTest::newRow("padded id") << "\t id " << true;
    }

    void hasGoogleClientID()
    {
        QFETCH(QString, id);
        QFETCH(bool, has);
        KeyValueStore defaults(nextStorePath());
        SettingsStore settings(defaults);
        settings.setGoogleClientID(id);
        QCOMPARE(settings.hasGoogleClientID(), has);
    }

    void unreadableStoreIsKeptAside()
    {
        const QString path = nextStorePath();
        writeRaw(path, "{ \"darkModeEnabled\": tru");
        KeyValueStore defaults(path);
        QVERIFY(!defaults.quarantinedFilePath().isEmpty());
        QFile aside(defaults.quarantinedFilePath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{ \"darkModeEnabled\": tru"));

        SettingsStore settings(defaults);
        QCOMPARE(settings.darkModeEnabled(), false);
        settings.setDarkModeEnabled(true);
        QVERIFY(QFile::exists(defaults.quarantinedFilePath())); // the new file did not replace it
        KeyValueStore reread(path);
        QCOMPARE(reread.storedBool(u"darkModeEnabled"_s), std::optional<bool>(true));
    }

    void earlierQuarantinedFilesAreNeverReplaced()
    {
        const QString path = nextStorePath();
        // Files kept from earlier broken starts, under every name this start
        // could pick from its clock.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QStringList earlier;
        for (int s = -2; s <= 60; ++s) {
            earlier << path + QStringLiteral(".unreadable-") +
                           now.addSecs(s).toString(QStringLiteral("yyyyMMddThhmmss"));
            writeRaw(earlier.last(), "earlier");
        }
        writeRaw(path, "{ broken");

        KeyValueStore defaults(path);
        QVERIFY(!defaults.quarantinedFilePath().isEmpty());
        QVERIFY(!earlier.contains(defaults.quarantinedFilePath()));
        SettingsStore settings(defaults);
        settings.setDarkModeEnabled(true);

        QFile aside(defaults.quarantinedFilePath());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{ broken"));
        for (const QString &name : std::as_const(earlier)) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("earlier"));
        }
        QCOMPARE(KeyValueStore(path).storedBool(u"darkModeEnabled"_s), std::optional<bool>(true));
    }

    void storeFileIsPrivateAndWholeJson()
    {
        const QString path = nextStorePath();
        KeyValueStore defaults(path);
        defaults.setValue(u"a"_s, 1);
        defaults.setValue(u"b"_s, u"x"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        QCOMPARE(document.object().value(u"b"_s).toString(), u"x"_s);
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void unchangedValuesAreNotRewritten()
    {
        const QString path = nextStorePath();
        KeyValueStore defaults(path);
        const QJsonObject record{{u"ev|1"_s, 1.5}};
        defaults.setValue(u"record"_s, record);
        // With the file moved away, a rewrite would show as a new file at
        // the path.
        QVERIFY(QFile::rename(path, path + u".kept"_s));
        defaults.setValue(u"record"_s, QJsonObject{{u"ev|1"_s, 1.5}});
        QVERIFY(!QFile::exists(path));

        // Any difference, also of type, is a change.
        defaults.setValue(u"record"_s, QJsonObject{{u"ev|1"_s, u"1.5"_s}});
        QVERIFY(QFile::exists(path));
        QCOMPARE(KeyValueStore(path).value(u"record"_s).toObject().value(u"ev|1"_s), QJsonValue(u"1.5"_s));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
