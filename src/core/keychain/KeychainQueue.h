#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class QThread;

namespace Tavlo {

// The one thread that runs keychain calls, in the order they were submitted.
// Keychain calls may wait for the user (an unlock prompt) or for a slow
// daemon; doing them here keeps the GUI thread free. The thread has a Qt
// event loop available, so a task may wait for asynchronous D-Bus replies by
// spinning a local QEventLoop; tasks reach the thread through a queue of our
// own, not through posted events, so such a nested loop can never start the
// next task early.
class KeychainQueue final
{
public:
    using Task = std::function<void()>;

    // The process-wide queue. Its thread is named after the application
    // identifier (lower case) followed by ".keychain".
    static KeychainQueue &shared();

    explicit KeychainQueue(const QString &name);
    // Waits (bounded) for the running task, then stops the thread; tasks
    // not yet started are dropped.
    ~KeychainQueue();
    KeychainQueue(const KeychainQueue &) = delete;
    KeychainQueue &operator=(const KeychainQueue &) = delete;

    void submit(Task task);

    // Waits until every task submitted so far has run, or until the
    // deadline. True when the queue ran dry in time.
    bool waitForIdle(QDeadlineTimer deadline);

    QThread *thread() const { return m_thread; }

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    bool m_busy = false;
    bool m_stopping = false;
    QThread *m_thread = nullptr;
};

} // namespace Tavlo
