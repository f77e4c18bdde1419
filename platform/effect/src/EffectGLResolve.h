#pragma once

#include "bef_effect_ai_api.h"

namespace effectgl {

// Fills slot with the named entry point; false when the resolver lacks it.
template <class T> bool Take(bef_effect_ai_gl_resolver resolver, const char *name, T &slot) {
    slot = resolver ? reinterpret_cast<T>(resolver(name)) : nullptr;
    return slot != nullptr;
}

} // namespace effectgl
