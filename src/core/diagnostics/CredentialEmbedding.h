#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace Tavlo {

class KeychainStore;
class SettingsStore;

// The "--embed-credentials" work: writes the client ID in use and the
// keychain's client secret into a credentials file of the resource's form,
// and reports only their lengths. Gives up after a time-out, because reading
// the keychain may wait for the user to answer a prompt.
class CredentialEmbedding final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CredentialEmbedding)

public:
    static constexpr std::chrono::milliseconds DefaultTimeout{30'000};
    static constexpr int StatusComplete = 0;
    static constexpr int StatusIncomplete = 4;
    static constexpr int StatusTimedOut = 5;

    CredentialEmbedding(KeychainStore &keychain, SettingsStore &settings, QString destination,
                        std::chrono::milliseconds timeout = DefaultTimeout, QObject *parent = nullptr);

    // Starts the keychain read and the time-out; finished() follows once.
    void start();

    static QString timeoutLine();

Q_SIGNALS:
    // The one line to print on standard output, and the exit status.
    void finished(const QString &line, int exitStatus);

private:
    void writeFile(const QString &secret);
    void finish(const QString &line, int exitStatus);

    KeychainStore &m_keychain;
    SettingsStore &m_settings;
    const QString m_destination;
    QTimer m_timeout;
    bool m_done = false;
};

} // namespace Tavlo
