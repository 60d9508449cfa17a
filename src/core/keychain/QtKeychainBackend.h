#pragma once

#include "core/keychain/SecretBackend.h"

#include <chrono>

namespace Tavlo {

// Items in the user's keyring through QtKeychain, which speaks the
// freedesktop Secret Service on Linux (gnome-keyring, KeePassXC, KWallet's
// Secret Service mode). Each call waits on a local event loop of the
// keychain thread for the job's answer, for at most the call limit: a
// Secret Service that never answers costs that long per call, never the GUI.
// Items are plain text (UTF-8), labelled with the service name and tagged
// with the attributes "server" = service name and "user" = account.
class QtKeychainBackend final : public SecretBackend
{
public:
    // Long enough for a person to type the keyring password in an unlock
    // prompt.
    static constexpr std::chrono::milliseconds DefaultCallLimit{std::chrono::minutes(2)};

    explicit QtKeychainBackend(QString serviceName, std::chrono::milliseconds callLimit = DefaultCallLimit);

    QString serviceName() const override { return m_serviceName; }
    ReadResult read(const QString &account) override;
    Status write(const QString &account, const QString &value) override;
    Status remove(const QString &account) override;

private:
    QString m_serviceName;
    std::chrono::milliseconds m_callLimit;
};

} // namespace Tavlo
