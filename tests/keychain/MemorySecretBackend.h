#pragma once

#include "core/keychain/SecretBackend.h"

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace Tavlo::Test {

// A backend in memory that records every call, can fail on purpose, and can
// hold calls back until the test lets them run, to show what the store
// answers while a keychain call has not happened yet.
class MemorySecretBackend final : public SecretBackend
{
public:
    QString serviceName() const override { return QStringLiteral("memory"); }

    ReadResult read(const QString &account) override
    {
        enter(QStringLiteral("read ") + account);
        QMutexLocker locker(&m_lock);
        if (m_failing)
            return {Status::Failed, {}};
        if (!m_items.contains(account))
            return {Status::NotFound, {}};
        return {Status::Ok, m_items.value(account)};
    }

    Status write(const QString &account, const QString &value) override
    {
        enter(QStringLiteral("write ") + account);
        QMutexLocker locker(&m_lock);
        if (m_failing)
            return Status::Failed;
        m_items.insert(account, value.toUtf8());
        return Status::Ok;
    }

    Status remove(const QString &account) override
    {
        enter(QStringLiteral("remove ") + account);
        QMutexLocker locker(&m_lock);
        if (m_failing)
            return Status::Failed;
        m_items.remove(account);
        return Status::Ok;
    }

    void putRaw(const QString &account, const QByteArray &bytes)
    {
        QMutexLocker locker(&m_lock);
        m_items.insert(account, bytes);
    }
    std::optional<QByteArray> raw(const QString &account) const
    {
        QMutexLocker locker(&m_lock);
        if (!m_items.contains(account))
            return std::nullopt;
        return m_items.value(account);
    }
    void setFailing(bool failing)
    {
        QMutexLocker locker(&m_lock);
        m_failing = failing;
    }

    // Calls made so far (started, in order), e.g. "write token".
    QStringList calls() const
    {
        QMutexLocker locker(&m_lock);
        return m_calls;
    }
    int callCount(const QString &call) const { return int(calls().count(call)); }
    QList<QThread *> callThreads() const
    {
        QMutexLocker locker(&m_lock);
        return m_threads;
    }

    // From now on every call waits for a permit from release().
    void hold() { m_holding = true; }
    void release(int permits = 1000)
    {
        m_holding = false;
        m_permits.release(permits);
    }

private:
    void enter(const QString &call)
    {
        {
            QMutexLocker locker(&m_lock);
            m_calls.append(call);
            m_threads.append(QThread::currentThread());
        }
        if (m_holding)
            m_permits.acquire();
    }

    mutable QMutex m_lock;
    QHash<QString, QByteArray> m_items;
    QStringList m_calls;
    QList<QThread *> m_threads;
    bool m_failing = false;
    std::atomic<bool> m_holding = false;
    QSemaphore m_permits;
};

} // namespace Tavlo::Test
