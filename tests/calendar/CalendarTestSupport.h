#pragma once

#include "core/app/CredentialsResource.h"
#include "core/calendar/CalendarError.h"
#include "core/keychain/KeychainStore.h"

#include <QDir>
#include <QMap>
#include <QObject>
#include <QTest>
#include <QUuid>

#include <memory>
#include <optional>
#include <type_traits>

namespace Tavlo::Test {

// A keychain store of the test's own. Where the store can be given a service
// name, each test gets a fresh one, so tests never see each other's items
// (or the user's) in the Secret Service.
template <typename Store = KeychainStore> std::unique_ptr<Store> makeTestKeychain()
{
    if constexpr (std::is_constructible_v<Store, QString>) {
        return std::make_unique<Store>(QStringLiteral("tavlo-test-calendar-") +
                                       QUuid::createUuid().toString(QUuid::Id128));
    } else {
        return std::make_unique<Store>();
    }
}

// Waits for the store's answer for an account (from memory or the keychain).
inline std::optional<QString> readKeychain(KeychainStore &store, const QString &account,
                                           bool *answered = nullptr)
{
    QObject context;
    auto result = std::make_shared<std::optional<std::optional<QString>>>();
    store.get(account, &context, [result](const std::optional<QString> &value) { *result = value; });
    const bool ok = QTest::qWaitFor([&result] { return result->has_value(); }, 10000);
    if (answered)
        *answered = ok;
    return ok ? **result : std::nullopt;
}

// Removes what a test stored, and waits until the removal has reached the
// keychain (a read queued after it sees nothing).
inline void clearKeychain(KeychainStore &store, const QStringList &accounts)
{
    for (const QString &account : accounts) {
        store.remove(account);
        readKeychain(store, account);
    }
}

// Writes the credentials resource where the lookup finds it first.
inline bool writeCredentialsResource(const QString &dataHome, const QMap<QString, QString> &values)
{
    const QString folder = dataHome + QStringLiteral("/tavlo");
    QDir().mkpath(folder);
    return PropertyList::writeStringDictionary(folder + u'/' + QLatin1String(CredentialsResource::FileName),
                                               values);
}

// Starts an asynchronous calendar operation and waits for its result.
template <typename T, typename Start>
std::optional<CalendarResult<T>> await(Start start, int timeoutMs = 15000)
{
    auto result = std::make_shared<std::optional<CalendarResult<T>>>();
    start([result](const CalendarResult<T> &value) { result->emplace(value); });
    // On a time-out the result stays empty, which the caller checks.
    (void)QTest::qWaitFor([&result] { return result->has_value(); }, timeoutMs);
    return *result;
}

} // namespace Tavlo::Test
