#pragma once

#include <QObject>

namespace Tavlo {

// Carries one answer from the keychain thread to the thread of the object
// that asked. The asker connects `ready` to its context object, so the
// connection (and the answer) goes away with the context; the keychain
// thread only ever emits and schedules deletion.
class KeychainReply final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeychainReply)

public:
    KeychainReply() = default;

    void finish()
    {
        Q_EMIT ready();
        deleteLater();
    }

Q_SIGNALS:
    void ready();
};

} // namespace Tavlo
