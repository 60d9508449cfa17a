/*
 * Fake D-Bus services for the screen saver and inhibit portal interfaces, each of which records
 * what clients ask of it behind one mutex, so a test thread can read the records while calls
 * arrive on the service's own connection. FakeScreenSaver answers Inhibit with a cookie and logs
 * each UnInhibit. After holdAnswers, it keeps the incoming messages and replies only in
 * answerHeldCalls. FakeInhibitPortal answers Inhibit with a new request path and exports a
 * FakePortalRequest there. That request appends to the portal's closed list, under the portal's
 * lock, when Close is called on it.
 */
#pragma once

#include "support/FakeBusService.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

namespace Tavlo::Test {

// A stand-in for the desktop's org.freedesktop.ScreenSaver service. It lives
// on a thread of its own, so that a client that blocks on it could still be
// answered. It can also hold its answers back, as a screen saver that owns
// its name but hangs does.
class FakeScreenSaver final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // The connection is kept so that replies to held calls can be sent later, outside the slot
    // that received them.
    explicit FakeScreenSaver(QDBusConnection bus) : m_bus(std::move(bus)) {}

    struct Inhibition
    {
        QString application;
        QString reason;
        uint cookie;
    };

    // Returns a copy taken under the lock, so the test thread never reads the list while an
    // incoming call is appending to it.
    QList<Inhibition> inhibitions() const
    {
        QMutexLocker locker(&m_lock);
        return m_inhibitions;
    }
    QList<uint> released() const
    {
        QMutexLocker locker(&m_lock);
        return m_released;
    }

    // From now on, Inhibit calls are taken but not answered until
    // answerHeldCalls().
    void holdAnswers()
    {
        QMutexLocker locker(&m_lock);
        m_holding = true;
    }
    // Held calls are answered in arrival order, each with the cookie it was given when it came in.
    // Clearing the list afterwards means no call is ever answered twice.
    void answerHeldCalls()
    {
        QMutexLocker locker(&m_lock);
        m_holding = false;
        for (const auto &[call, cookie] : std::as_const(m_held))
            m_bus.send(call.createReply(cookie));
        m_held.clear();
    }

public Q_SLOTS:
    uint Inhibit(const QString &application, const QString &reason)
    {
        QMutexLocker locker(&m_lock);
        // The count includes held calls, so cookies run 4000, 4007, 4014 for the first, second and
        // third Inhibit. They are never zero and never repeat.
        const uint cookie = 4000 + uint(m_inhibitions.size()) * 7;
        m_inhibitions.append({application, reason, cookie});
        if (m_holding) {
            // With a delayed reply, the returned cookie is not sent. The stored message is
            // answered in answerHeldCalls instead. The inhibition is already recorded, so
            // inhibitions() shows a held call at once.
            setDelayedReply(true);
            m_held.append({message(), cookie});
        }
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker locker(&m_lock);
        m_released.append(cookie);
    }

private:
    QDBusConnection m_bus;
    mutable QMutex m_lock;
    QList<Inhibition> m_inhibitions;
    QList<uint> m_released;
    bool m_holding = false;
    // Each held call message is paired with the cookie its reply must carry.
    QList<QPair<QDBusMessage, uint>> m_held;
};

class FakePortalRequest final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    // The lock and list are the portal's own. The request is parented to the portal, so the
    // references stay valid for as long as the request lives.
    explicit FakePortalRequest(QMutex &lock, QStringList &closed, QString path, QObject *parent)
        : QObject(parent), m_lock(lock), m_closed(closed), m_path(std::move(path))
    {}

public Q_SLOTS:
    void Close()
    {
        QMutexLocker locker(&m_lock);
        m_closed.append(m_path);
    }

private:
    QMutex &m_lock;
    QStringList &m_closed;
    QString m_path;
};

// A stand-in for the inhibit portal of xdg-desktop-portal.
class FakeInhibitPortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    explicit FakeInhibitPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    struct Inhibition
    {
        QString window;
        uint flags;
        QVariantMap options;
        QString handle;
    };

    QList<Inhibition> inhibitions() const
    {
        QMutexLocker locker(&m_lock);
        return m_inhibitions;
    }
    QStringList closed() const
    {
        QMutexLocker locker(&m_lock);
        return m_closed;
    }

public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options)
    {
        QMutexLocker locker(&m_lock);
        // The size is read before the append, so the first request path ends in t1 and the second
        // in t2.
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/test/t%1").arg(m_inhibitions.size() + 1);
        m_inhibitions.append({window, flags, options, path});
        auto *request = new FakePortalRequest(m_lock, m_closed, path, this);
        // Exporting all slots puts Close on the bus at the returned path, so the client can close
        // the request there.
        m_bus.registerObject(path, request, QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    mutable QMutex m_lock;
    QList<Inhibition> m_inhibitions;
    QStringList m_closed;
};

} // namespace Tavlo::Test
