#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Tavlo {

class SecretBackend;

// The application's few secrets, kept in the user's keychain (the Secret
// Service) under the service name derived from the application identifier.
// Keychain calls run on one worker thread in submission order; an in-memory
// cache answers reads of values already known.
class KeychainStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeychainStore)

public:
    static constexpr char RefreshTokenAccount[] = "google-refresh-token";
    static constexpr char ClientSecretAccount[] = "google-client-secret";

    using GetCallback = std::function<void(const std::optional<QString> &value)>;
    using ExistsCallback = std::function<void(bool exists)>;

    // Items under defaultServiceName() in the Secret Service.
    explicit KeychainStore(QObject *parent = nullptr);
    // Items under another service name in the Secret Service; tests use a
    // name of their own so they never meet the user's items or each other's.
    explicit KeychainStore(const QString &serviceName, QObject *parent = nullptr);
    // Items kept by the given backend.
    explicit KeychainStore(std::shared_ptr<SecretBackend> backend, QObject *parent = nullptr);
    ~KeychainStore() override;

    static KeychainStore &instance();
    // The application identifier in lower case.
    static QString defaultServiceName();

    QString serviceName() const;

    // Caches the value and queues the keychain write; returns at once.
    void set(const QString &value, const QString &account);
    // Forgets the value and queues the keychain delete; returns at once.
    void remove(const QString &account);
    // Answers from the cache when the value is known, otherwise after a
    // queued keychain read. The callback runs on context's thread; it is
    // dropped if context is destroyed first.
    void get(const QString &account, QObject *context, GetCallback callback);
    // Whether the account's value is known in memory.
    bool isCached(const QString &account) const;
    // Queues an existence query; the callback runs on context's thread.
    void exists(const QString &account, QObject *context, ExistsCallback callback);

private:
    struct Private;
    Private *d;
};

} // namespace Tavlo
