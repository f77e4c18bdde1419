/*
 * StartHostEngine starts the OBS logic context and prints the init error code with its message,
 * the graphics module and each plugin's validity. It runs the shared layout only when
 * initialisation gave a non-negative code without the video-reset bit, and returns that code.
 * StopHostEngine shuts the context down and prints how many engine allocations remain.
 */
#include "HostEngine.h"

#include "HostSharedLayout.h"
#include "HostStep.h"

#include "YqObsLogic.h"

#include <util/bmem.h>

#include <cstdio>
#include <string>

namespace {

// Labels indexed by the plugin type's integer value, printed in that order.
const char *const kPluginNames[YqCommonDef::PLUGINS_TYPE_COUNT] = {
    "camera",       "image",        "media", "screen capture", "window capture", "text", "audio input",
    "audio output", "board course", "pen",   "rtc stream",     "tessel overlay"};

// Builds one line such as "camera yes, image no", with a comma only between entries.
void PrintValidityMap(YqObsLogic &logic) {
    std::string line;
    for (int type = 0; type < YqCommonDef::PLUGINS_TYPE_COUNT; ++type) {
        const bool valid = logic.GetPulginValid(YqCommonDef::_PLUGINS_TYPE(type));
        line += std::string(line.empty() ? "" : ", ") + kPluginNames[type] + (valid ? " yes" : " no");
    }
    HostStep::Print("ObsPlugins", line);
}

} // namespace

int StartHostEngine() {
    YqObsLogic *logic = YqObsLogic::GetInstance();
    logic->StartupContext();
    const int errors = logic->InitContext();
    HostStep::Print("ObsInitContext", std::to_string(errors) + " (" + logic->OBSLogicErrorCodeToMessage(errors) + ")");
    const char *module = logic->GetVideoInfo().graphics_module;
    HostStep::Print("ObsGraphicsModule", module != nullptr ? module : "(none)");
    PrintValidityMap(*logic);
    // A negative code or a set video-reset bit skips the layout step but still returns the code.
    if (errors >= 0 && (errors & YqObsLogic::OBS_ERR_VIDEO_RESET) == 0) {
        RunHostSharedLayout();
    }
    std::fflush(stdout);
    return errors;
}

void StopHostEngine() {
    if (YqObsLogic *logic = YqObsLogic::GetInstance()) {
        logic->ShutdownContext();
    }
    // bnum_allocs counts allocations not yet freed; this is printed even when there was no logic
    // instance to shut down.
    HostStep::Print("ObsShutdown", std::to_string(bnum_allocs()) + " engine allocations left");
}
