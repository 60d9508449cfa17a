#include "gui/app/CallStateManager.h"

namespace Tavlo {

CallStateManager::CallStateManager(QObject *parent) : QObject(parent) {}

CallStateManager::~CallStateManager() = default;

CallStateManager &CallStateManager::instance()
{
    static CallStateManager *manager = new CallStateManager();
    return *manager;
}

void CallStateManager::setInCall(bool value)
{
    m_inCall = value;
}

} // namespace Tavlo
