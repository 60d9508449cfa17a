#include "core/keychain/KeychainQueue.h"

#include "core/app/AppInfo.h"
#include "core/keychain/KeychainLog.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace Tavlo {
namespace {
// Writes queued just before quitting (a fresh refresh token, a cleared
// secret) should reach the keyring, but quitting must not wait for long.
constexpr std::chrono::seconds FlushOnQuitLimit{3};
} // namespace

KeychainQueue &KeychainQueue::shared()
{
    // Never destroyed: the thread lives as long as the process, and a task
    // may still be talking to the daemon when static destructors run.
    static KeychainQueue *queue = [] {
        auto *q = new KeychainQueue(AppInfo::appIdentifier().toLower() + QStringLiteral(".keychain"));
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [q] {
                if (!q->waitForIdle(QDeadlineTimer(FlushOnQuitLimit)))
                    qCWarning(lcKeychain, "keychain calls were still pending at quit");
            });
        }
        return q;
    }();
    return *queue;
}

KeychainQueue::KeychainQueue(const QString &name)
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(name);
    m_thread->start();
}

KeychainQueue::~KeychainQueue()
{
    {
        std::lock_guard locker(m_mutex);
        m_stopping = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    if (!m_thread->wait(QDeadlineTimer(std::chrono::seconds(10)))) {
        // A task is stuck in a call that never returns; leaking the thread
        // is better than destroying it while it runs.
        qCWarning(lcKeychain, "keychain thread did not stop in time");
        return;
    }
    delete m_thread;
}

void KeychainQueue::submit(Task task)
{
    {
        std::lock_guard locker(m_mutex);
        if (m_stopping)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool KeychainQueue::waitForIdle(QDeadlineTimer deadline)
{
    std::unique_lock locker(m_mutex);
    const auto idle = [this] {
        return m_tasks.empty() && !m_busy;
    };
    if (deadline.isForever()) {
        m_idle.wait(locker, idle);
        return true;
    }
    return m_idle.wait_for(locker, std::chrono::milliseconds(deadline.remainingTime()), idle);
}

void KeychainQueue::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock locker(m_mutex);
            m_wake.wait(locker, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_stopping)
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_busy = true;
        }
        task();
        {
            std::lock_guard locker(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
    std::lock_guard locker(m_mutex);
    m_busy = false;
    m_idle.notify_all();
}

} // namespace Tavlo
