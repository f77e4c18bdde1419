#pragma once

// Process-wide state of our effect engine: live handles, the call record and
// injected failures, under one mutex.

#include "bef_effect_ai_api.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class EffectGLPass;

struct EffectHandleState {
    bool initialised = false;
    int renderApi = 0;
    int initWidth = 0;
    int initHeight = 0;
    int width = 0;
    int height = 0;
    std::string modelDir;
    std::vector<std::string> nodes;
    std::map<std::pair<std::string, std::string>, float> intensities;
    std::string filter;
    float filterIntensity = 0.0f;
    std::string sticker;
    std::map<std::string, std::string> cacheTextures;
    std::unique_ptr<EffectGLPass> pass;
};

class EffectWorld {
public:
    static EffectWorld &Get();

    // Runs fn under the lock; the record line is added first.
    template <class Fn> auto With(Fn &&fn) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return fn(*this);
    }

    void Record(std::string call) { m_calls.push_back(std::move(call)); }
    // The injected code for name, once; 0 when none.
    int TakeFailure(const std::string &name);
    // The live handle behind an opaque pointer, or null.
    EffectHandleState *Find(bef_effect_handle_t handle);

    std::vector<std::string> m_calls;
    std::map<std::string, int> m_failNext;
    std::map<EffectHandleState *, std::unique_ptr<EffectHandleState>> m_handles;
    EffectHandleState *m_last = nullptr;
    bef_effect_ai_gl_resolver m_eglResolver = nullptr;
    bef_effect_ai_gl_resolver m_glesResolver = nullptr;
    bef_effect_ai_log_func m_log = nullptr;
    // Every pass through the defining fragment program (tests compare).
    bool m_referencePass = false;

private:
    std::mutex m_mutex;
};
