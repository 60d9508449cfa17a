#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace Tavlo::Test {

// The longest time the GUI thread's event loop went without running, while
// it is watched: a call that blocks the thread shows as a long gap.
class EventLoopGaps final : public QObject
{
public:
    EventLoopGaps()
    {
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, this,
                         [this] { m_longestMs = std::max(m_longestMs, m_sinceLast.restart()); });
        m_sinceLast.start();
        m_tick.start();
    }
    qint64 longestMs() const { return std::max(m_longestMs, m_sinceLast.elapsed()); }

private:
    QTimer m_tick;
    QElapsedTimer m_sinceLast;
    qint64 m_longestMs = 0;
};

} // namespace Tavlo::Test
