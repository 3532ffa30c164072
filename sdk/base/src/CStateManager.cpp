/*
 * Gives access to one shared CStateManager; BeginState and EndState ignore their arguments and
 * return 0 when enabled is set, otherwise 1.
 */
#include "base/CSingletonObject.h"

namespace {
XSingletonHolder<CStateManager> g_stateManager;
}

XLockObject<CStateManager> CStateManager::Instance() { return g_stateManager.Access(); }

int CStateManager::BeginState(const char*, const char*, const char*, int) {
    auto sm = Instance();
    return sm->enabled ? 0 : 1;
}

int CStateManager::EndState(const char*, const char*, const char*, const char*, int) {
    auto sm = Instance();
    return sm->enabled ? 0 : 1;
}
