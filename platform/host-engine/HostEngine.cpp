/*
 * Starts the compositing engine through the YqObsLogic singleton and prints step lines for the
 * init result, the graphics module and each plug-in's validity. It runs the shared layout only
 * after a clean init, then stops the engine and reports bmem allocations still outstanding.
 */
#include "HostEngine.h"

#include "HostSharedLayout.h"

#include "YqObsLogic.h"

#include <util/bmem.h>

#include <cstdio>
#include <string>

namespace {

// Indexed by plug-in type value, so the order must follow YqCommonDef's enumeration.
const char *const kPluginNames[YqCommonDef::PLUGINS_TYPE_COUNT] = {
    "camera",       "image",        "media", "screen capture", "window capture", "text", "audio input",
    "audio output", "board course", "pen",   "rtc stream",     "tessel overlay"};

void PrintValidityMap(YqObsLogic &logic) {
    std::string line;
    for (int type = 0; type < YqCommonDef::PLUGINS_TYPE_COUNT; ++type) {
        const bool valid = logic.GetPulginValid(YqCommonDef::_PLUGINS_TYPE(type));
        // Builds a line such as "camera yes, image no".
        line += std::string(line.empty() ? "" : ", ") + kPluginNames[type] + (valid ? " yes" : " no");
    }
    std::printf("[step] ObsPlugins: %s\n", line.c_str());
}

} // namespace

int StartHostEngine() {
    YqObsLogic *logic = YqObsLogic::GetInstance();
    logic->StartupContext();
    const int errors = logic->InitContext();
    std::printf("[step] ObsInitContext: %d (%s)\n", errors, logic->OBSLogicErrorCodeToMessage(errors).c_str());
    const char *module = logic->GetVideoInfo().graphics_module;
    std::printf("[step] ObsGraphicsModule: %s\n", module != nullptr ? module : "(none)");
    PrintValidityMap(*logic);
    // Skips the layout when the result is negative or carries the video-reset bit.
    if (errors >= 0 && (errors & YqObsLogic::OBS_ERR_VIDEO_RESET) == 0) {
        RunHostSharedLayout();
    }
    // Flushes so the step lines reach a pipe before the caller goes on.
    std::fflush(stdout);
    return errors;
}

void StopHostEngine() {
    if (YqObsLogic *logic = YqObsLogic::GetInstance()) {
        logic->ShutdownContext();
    }
    // Reports the count even when no engine instance exists.
    std::printf("[step] ObsShutdown: %ld engine allocations left\n", bnum_allocs());
    std::fflush(stdout);
}
