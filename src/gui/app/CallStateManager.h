#pragma once

#include <QObject>

namespace Tavlo {

// What Tavlo does while a call is in progress: keeps its titled windows above
// others and keeps the display awake, each when the setting asks for it.
class CallStateManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallStateManager)

public:
    explicit CallStateManager(QObject *parent = nullptr);
    ~CallStateManager() override;

    static CallStateManager &instance();

    bool inCall() const { return m_inCall; }
    quint32 sleepAssertionID() const { return m_sleepAssertionID; }

    void setInCall(bool value);

private:
    bool m_inCall = false;
    quint32 m_sleepAssertionID = 0;
};

} // namespace Tavlo
