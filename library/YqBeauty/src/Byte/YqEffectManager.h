#pragma once

#include "IYqEffect.h"

namespace YqEffect {

// Makes effect handles of type 1; keeps no track of them.
class YqEffectManager : public IYqEffectManager {
public:
    IYqEffectHandle *CreateEffectHandle(int type) override;
    void DestroyEffectHandle(IYqEffectHandle *handle) override;
};

} // namespace YqEffect
