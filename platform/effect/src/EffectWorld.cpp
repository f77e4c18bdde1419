/*
 * Get builds one world per process on first use. TakeFailure erases what it returns, so each armed
 * code fires once.
 */
#include "EffectWorld.h"

#include "EffectGLPass.h"

EffectWorld &EffectWorld::Get() {
    static EffectWorld world;
    return world;
}

int EffectWorld::TakeFailure(const std::string &name) {
    const auto it = m_failNext.find(name);
    if (it == m_failNext.end()) {
        return 0;
    }
    const int code = it->second;
    m_failNext.erase(it);
    return code;
}

EffectHandleState *EffectWorld::Find(bef_effect_handle_t handle) {
    // The opaque handle is the map's own key pointer, so an unknown pointer gives null.
    const auto it = m_handles.find(static_cast<EffectHandleState *>(handle));
    return it == m_handles.end() ? nullptr : it->second.get();
}
