#include "core/keychain/KeychainStore.h"

#include "core/app/AppInfo.h"
#include "core/keychain/KeychainLog.h"
#include "core/keychain/KeychainQueue.h"
#include "core/keychain/KeychainReply.h"
#include "core/keychain/QtKeychainBackend.h"
#include "core/keychain/SecretBackend.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcKeychain, "tavlo.keychain")

namespace Tavlo {
namespace {

// The cache and the loaded set, shared with the tasks on the keychain thread
// so that a task still queued when its store goes away finds them alive.
struct Cache
{
    QMutex lock;
    QHash<QString, QString> values;
    QSet<QString> loaded;
    // Bumped by every set and remove of an account. A read records what it
    // found only when no set or remove of its account came after it was
    // queued; otherwise the value it read is already stale.
    QHash<QString, quint64> generation;
};

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Runs callback on context's thread with whatever *answer holds by then,
// unless context is gone.
template <typename Answer, typename Callback>
KeychainReply *replyTo(QObject *context, std::shared_ptr<Answer> answer, Callback callback)
{
    auto *reply = new KeychainReply;
    QObject::connect(reply, &KeychainReply::ready, context,
                     [answer = std::move(answer), callback = std::move(callback)] { callback(*answer); });
    return reply;
}

} // namespace

struct KeychainStore::Private
{
    std::shared_ptr<SecretBackend> backend;
    std::shared_ptr<Cache> cache = std::make_shared<Cache>();
};

KeychainStore::KeychainStore(QObject *parent) : KeychainStore(defaultServiceName(), parent) {}

KeychainStore::KeychainStore(const QString &serviceName, QObject *parent)
    : KeychainStore(std::make_shared<QtKeychainBackend>(serviceName), parent)
{}

KeychainStore::KeychainStore(std::shared_ptr<SecretBackend> backend, QObject *parent)
    : QObject(parent), d(new Private{std::move(backend)})
{}

KeychainStore::~KeychainStore()
{
    delete d;
}

KeychainStore &KeychainStore::instance()
{
    static KeychainStore *store = new KeychainStore();
    return *store;
}

QString KeychainStore::defaultServiceName()
{
    return AppInfo::appIdentifier().toLower();
}

QString KeychainStore::serviceName() const
{
    return d->backend->serviceName();
}

void KeychainStore::set(const QString &value, const QString &account)
{
    Cache &cache = *d->cache;
    QMutexLocker locker(&cache.lock);
    cache.values.insert(account, value);
    cache.loaded.insert(account);
    ++cache.generation[account];
    // Queued under the lock so that, across threads, the order of the
    // keychain calls is the order in which the cache changed. The queue's
    // own mutex is never held while this lock is taken.
    KeychainQueue::shared().submit(
        [backend = d->backend, value, account] { backend->write(account, value); });
}

void KeychainStore::remove(const QString &account)
{
    Cache &cache = *d->cache;
    QMutexLocker locker(&cache.lock);
    cache.values.remove(account);
    cache.loaded.remove(account);
    ++cache.generation[account];
    KeychainQueue::shared().submit([backend = d->backend, account] { backend->remove(account); });
}

void KeychainStore::get(const QString &account, QObject *context, GetCallback callback)
{
    if (!context)
        context = this;
    Cache &cache = *d->cache;
    QMutexLocker locker(&cache.lock);
    if (cache.loaded.contains(account)) {
        std::optional<QString> value = cache.values.value(account);
        locker.unlock();
        QMetaObject::invokeMethod(
            context, [callback = std::move(callback), value = std::move(value)] { callback(value); },
            Qt::QueuedConnection);
        return;
    }

    auto answer = std::make_shared<std::optional<QString>>();
    KeychainReply *reply = replyTo(context, answer, std::move(callback));
    const quint64 generation = cache.generation.value(account);
    KeychainQueue::shared().submit(
        [backend = d->backend, cache = d->cache, account, generation, answer, reply] {
            const SecretBackend::ReadResult read = backend->read(account);
            if (read.status == SecretBackend::Status::Ok) {
                *answer = decodeUtf8(read.data);
                if (!*answer) {
                    qCWarning(lcKeychain, "keychain item for \"%ls\" is not UTF-8 text; ignoring it",
                              qUtf16Printable(account));
                } else {
                    QMutexLocker cacheLocker(&cache->lock);
                    if (cache->generation.value(account) == generation) {
                        cache->values.insert(account, **answer);
                        cache->loaded.insert(account);
                    }
                }
            }
            reply->finish();
        });
}

bool KeychainStore::isCached(const QString &account) const
{
    QMutexLocker locker(&d->cache->lock);
    return d->cache->loaded.contains(account);
}

void KeychainStore::exists(const QString &account, QObject *context, ExistsCallback callback)
{
    if (!context)
        context = this;
    auto answer = std::make_shared<bool>(false);
    KeychainReply *reply = replyTo(context, answer, std::move(callback));
    KeychainQueue::shared().submit([backend = d->backend, account, answer, reply] {
        *answer = backend->read(account).status == SecretBackend::Status::Ok;
        reply->finish();
    });
}

} // namespace Tavlo
