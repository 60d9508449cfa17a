#include "core/keychain/KeychainStore.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>

namespace Tavlo {

// Temporary in-memory store until the Secret Service backend lands.
struct KeychainStore::Private
{
    mutable QMutex lock;
    QHash<QString, QString> items;
};

KeychainStore::KeychainStore(QObject *parent) : QObject(parent), d(new Private) {}

KeychainStore::~KeychainStore()
{
    delete d;
}

KeychainStore &KeychainStore::instance()
{
    static KeychainStore *store = new KeychainStore();
    return *store;
}

void KeychainStore::set(const QString &value, const QString &account)
{
    QMutexLocker locker(&d->lock);
    d->items.insert(account, value);
}

void KeychainStore::remove(const QString &account)
{
    QMutexLocker locker(&d->lock);
    d->items.remove(account);
}

void KeychainStore::get(const QString &account, QObject *context, GetCallback callback)
{
    std::optional<QString> value;
    {
        QMutexLocker locker(&d->lock);
        if (d->items.contains(account))
            value = d->items.value(account);
    }
    QMetaObject::invokeMethod(
        context, [callback, value] { callback(value); }, Qt::QueuedConnection);
}

bool KeychainStore::isCached(const QString &account) const
{
    QMutexLocker locker(&d->lock);
    return d->items.contains(account);
}

void KeychainStore::exists(const QString &account, QObject *context, ExistsCallback callback)
{
    const bool found = isCached(account);
    QMetaObject::invokeMethod(
        context, [callback, found] { callback(found); }, Qt::QueuedConnection);
}

} // namespace Tavlo
