/*
 * Opens the D-Bus session bus on a worker thread, so the GUI thread never waits for it, and runs
 * callbacks once that attempt has ended. whenSettled parks a callback and starts the thread if
 * needed; when the thread finishes, settle marks the bus settled and queues each parked callback.
 */
#include "gui/platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <atomic>

Q_LOGGING_CATEGORY(lcSessionBus, "tavlo.dbus")

namespace Tavlo::SessionBus {
namespace {

struct Waiting
{
    // Guarded: a callback whose context is destroyed before settling is dropped rather than
    // called.
    QPointer<QObject> context;
    std::function<void()> then;
};

// Touched on the GUI thread only.
bool g_started = false;
QList<Waiting> g_waiting;
// Atomic, so it can be read without a lock; once true it stays true.
std::atomic<bool> g_settled = false;

void settle()
{
    g_settled = true;
    const QList<Waiting> waiting = std::exchange(g_waiting, {});
    for (const Waiting &w : waiting) {
        if (w.context)
            QMetaObject::invokeMethod(w.context, w.then, Qt::QueuedConnection);
    }
}

} // namespace

void connectInBackground()
{
    if (g_started)
        return;
    g_started = true;
    QThread *thread = QThread::create([] {
        QElapsedTimer took;
        took.start();
        const bool connected = QDBusConnection::sessionBus().isConnected();
        if (!connected)
            qCInfo(lcSessionBus, "no D-Bus session bus: desktop notifications, the tray and display-sleep "
                                 "prevention are unavailable");
        else if (took.elapsed() > 500)
            qCInfo(lcSessionBus, "the D-Bus session bus took %lld ms to connect",
                   static_cast<long long>(took.elapsed()));
    });
    thread->setObjectName(QStringLiteral("tavlo.sessionbus"));
    // The context object lives on the application's thread, so settle runs there, not on the
    // worker that emits finished.
    QObject::connect(thread, &QThread::finished, QCoreApplication::instance(), [thread] {
        thread->deleteLater();
        settle();
    });
    thread->start();
}

bool isSettled()
{
    return g_settled;
}

void whenSettled(QObject *context, std::function<void()> then)
{
    // A null context gets nothing: its callback is dropped.
    if (!context)
        return;
    if (g_settled) {
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
        return;
    }
    g_waiting.append({context, std::move(then)});
    connectInBackground();
}

} // namespace Tavlo::SessionBus
