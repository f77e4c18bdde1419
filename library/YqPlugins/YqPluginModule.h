#pragma once

#include <obs-module.h>

// The module entry points every plug-in of ours shares. They declare the
// engine API the plug-ins were built for (27.2.4), which the engine checks
// when it loads a module; OBS_DECLARE_MODULE would declare this build's.
#define YQ_DECLARE_MODULE()                                                                                            \
    static obs_module_t *g_yqModule = nullptr;                                                                         \
    MODULE_EXPORT void obs_module_set_pointer(obs_module_t *module);                                                   \
    void obs_module_set_pointer(obs_module_t *module) {                                                                \
        g_yqModule = module;                                                                                           \
    }                                                                                                                  \
    obs_module_t *obs_current_module(void) {                                                                           \
        return g_yqModule;                                                                                             \
    }                                                                                                                  \
    MODULE_EXPORT uint32_t obs_module_ver(void);                                                                       \
    uint32_t obs_module_ver(void) {                                                                                    \
        return 0x1B020004;                                                                                             \
    }
