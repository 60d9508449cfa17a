#pragma once

#include <QByteArray>
#include <QString>

namespace Tavlo {

// Where KeychainStore keeps its items: one secret per account under one
// service name. Every call runs on the keychain thread and may block it (the
// user may be asked to unlock the keyring), so implementations need not be
// thread-safe but must come back on their own. Implementations log their own
// failures and never log a secret.
class SecretBackend
{
public:
    enum class Status
    {
        Ok,
        NotFound,
        Failed,
    };

    struct ReadResult
    {
        Status status = Status::Failed;
        QByteArray data;
    };

    virtual ~SecretBackend() = default;

    virtual QString serviceName() const = 0;
    // The stored bytes of the account's item.
    virtual ReadResult read(const QString &account) = 0;
    // Creates the item or replaces its data, so that one item is left.
    virtual Status write(const QString &account, const QString &value) = 0;
    // Deletes the account's item; an absent item is not an error.
    virtual Status remove(const QString &account) = 0;
};

} // namespace Tavlo
