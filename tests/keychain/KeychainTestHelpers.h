/*
 * Turns the store's callback-based get and exists into values a test can wait for. A shared record
 * is filled by the callback, and the waiting helpers run the event loop through QTest::qWaitFor
 * until the record is filled or the limit passes. Because the callback captures the record by
 * shared pointer, an answer that comes after a helper has returned still writes into live memory.
 */
#pragma once

#include "core/keychain/KeychainStore.h"

#include <QObject>
#include <QTest>

#include <memory>
#include <optional>

namespace Tavlo::Test {

// done tells "answered with no value" apart from "not answered yet", since value is nullopt in
// both cases.
struct PendingGet
{
    bool done = false;
    std::optional<QString> value;
};

inline std::shared_ptr<PendingGet> startGet(KeychainStore &store, const QString &account, QObject *context)
{
    auto pending = std::make_shared<PendingGet>();
    store.get(account, context, [pending](const std::optional<QString> &value) {
        pending->done = true;
        pending->value = value;
    });
    return pending;
}

// The answer of get(account:), waiting for it at most timeoutMs. Nothing
// when the answer did not come (the caller checks `answered`).
inline std::optional<QString> getAndWait(KeychainStore &store, const QString &account, QObject *context,
                                         bool *answered = nullptr, int timeoutMs = 10000)
{
    auto pending = startGet(store, account, context);
    // qWaitFor keeps processing events while it polls, so answers delivered to this thread through
    // the event loop can arrive; it returns false when the limit passes.
    const bool done = QTest::qWaitFor([&] { return pending->done; }, timeoutMs);
    if (answered)
        *answered = done;
    return pending->value;
}

inline std::optional<bool> existsAndWait(KeychainStore &store, const QString &account, QObject *context,
                                         int timeoutMs = 10000)
{
    // The outer optional stays empty when no answer comes in time, so a timeout is not mistaken
    // for false.
    auto answer = std::make_shared<std::optional<bool>>();
    store.exists(account, context, [answer](bool found) { *answer = found; });
    (void)QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs);
    return *answer;
}

} // namespace Tavlo::Test
