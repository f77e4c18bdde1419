/*
 * Creates effect handles only for type 1, returning null otherwise, and deletes them through the
 * interface pointer; the exported factory returns a newly allocated manager.
 */
#include "YqEffectManager.h"

#include "ByEffectHandle.h"

namespace YqEffect {

IYqEffectHandle *YqEffectManager::CreateEffectHandle(int type) {
    if (type != 1) {
        return nullptr;
    }
    return new ByEffectHandle();
}

void YqEffectManager::DestroyEffectHandle(IYqEffectHandle *handle) {
    delete handle;
}

} // namespace YqEffect

extern "C" YqEffect::IYqEffectManager *YqEffectManagerFactory() {
    return new YqEffect::YqEffectManager();
}
