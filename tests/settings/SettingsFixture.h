#pragma once

#include "DesktopEntries.h"

#include "core/app/Clock.h"
#include "core/app/KeyValueStore.h"
#include "core/app/MeetRouter.h"
#include "core/app/SettingsStore.h"
#include "core/calendar/GoogleCalendarService.h"
#include "core/keychain/KeychainStore.h"
#include "core/reminders/ReminderService.h"
#include "gui/platform/DesktopApps.h"
#include "gui/platform/linux/MediaPermissionServiceLinux.h"
#include "gui/settings/SettingsServices.h"
#include "support/TempUserDirs.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>

namespace Tavlo::Test {

inline StoreListings testListings()
{
    return {QStringLiteral("https://store.example.test/chrome/tavlo"),
            QStringLiteral("https://store.example.test/edge/tavlo"),
            QStringLiteral("https://store.example.test/firefox/tavlo")};
}

// Waits for the store's answer for an account, from memory or the keyring.
inline std::optional<QString> readKeychain(KeychainStore &store, const QString &account)
{
    QObject context;
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    store.get(account, &context, [result](const std::optional<QString> &value) { *result = value; });
    if (!QTest::qWaitFor([&result] { return result->has_value(); }, 10000))
        return std::nullopt;
    return **result;
}

// Everything the settings window works on, of the test's own: settings in a
// temporary folder, items under a keyring service name nobody else uses, a
// device folder the test fills, and the real router, calendar service and
// reminder engine on top.
struct SettingsFixture
{
    // signedIn: a refresh token is in the keyring before the calendar
    // service starts.
    explicit SettingsFixture(bool signedIn = false)
        : keychain(QStringLiteral("tavlo-test-settings-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QDir().mkpath(deviceFolder());
        if (signedIn)
            keychain.set(QStringLiteral("refresh-token-of-the-test"),
                         QString::fromLatin1(KeychainStore::RefreshTokenAccount));
        calendar = std::make_unique<GoogleCalendarService>(keychain, clock, GoogleEndpoints{});
        reminders = std::make_unique<ReminderService>(*calendar, settings, router, defaults, clock);
        MediaPermissionServiceLinux::Environment env;
        env.deviceFolder = deviceFolder();
        permissions = std::make_unique<MediaPermissionServiceLinux>(env, defaults, DesktopApps::shared());
    }

    ~SettingsFixture()
    {
        // The keyring is the user's real one in the test session: leave
        // nothing behind.
        for (const char *account : {KeychainStore::RefreshTokenAccount, KeychainStore::ClientSecretAccount})
            keychain.remove(QString::fromLatin1(account));
        readKeychain(keychain, QString::fromLatin1(KeychainStore::ClientSecretAccount));
    }

    QString deviceFolder() const { return dirs.root() + QStringLiteral("/dev"); }

    // A device node Tavlo may open ("video0", "snd/pcmC0D0c").
    bool addDevice(const QString &name) const
    {
        QDir().mkpath(QFileInfo(deviceFolder() + u'/' + name).absolutePath());
        QFile node(deviceFolder() + u'/' + name);
        return node.open(QIODevice::WriteOnly);
    }

    SettingsServices services()
    {
        return SettingsServices{
            .settings = settings,
            .keychain = keychain,
            .calendar = *calendar,
            .router = router,
            .reminders = *reminders,
            .permissions = *permissions,
            .apps = DesktopApps::shared(),
            .browsers = BrowserInstall::catalogue(testListings()),
            .showMainWindow = [this] { ++mainWindowShown; },
        };
    }

    TempUserDirs dirs;
    KeyValueStore defaults{dirs.settingsFile()};
    SettingsStore settings{defaults};
    MeetRouter router{defaults};
    ManualClock clock;
    KeychainStore keychain;
    std::unique_ptr<GoogleCalendarService> calendar;
    std::unique_ptr<ReminderService> reminders;
    std::unique_ptr<MediaPermissionServiceLinux> permissions;
    int mainWindowShown = 0;
};

} // namespace Tavlo::Test
