// The mirroring plug-in: one video filter that mirrors its source.
#include "YqMirrorTurnFilter.h"

#include "YqPluginModule.h"

#include <obs-module.h>

namespace {

// The display name comes from the module's locale under the key MirrorTurn.
const char *GetName(void *) {
    return obs_module_text("MirrorTurn");
}

} // namespace

YQ_DECLARE_MODULE()

OBS_MODULE_USE_DEFAULT_LOCALE("mirror-turn", "en-US")

MODULE_EXPORT const char *obs_module_description(void) {
    return "mirror turn";
}

bool obs_module_load(void) {
    // Static so the structure stays alive for the whole program; the empty initializer zeroes
    // every field not set below.
    static obs_source_info info = {};
    info.id = "mirror_turn";
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_SRGB;
    info.icon_type = OBS_ICON_TYPE_UNKNOWN;
    info.get_name = GetName;
    info.create = &YqMirrorTurnFilter::Create;
    info.destroy = &YqMirrorTurnFilter::Destroy;
    info.update = &YqMirrorTurnFilter::Update;
    info.get_defaults = &YqMirrorTurnFilter::GetDefaults;
    info.get_properties = &YqMirrorTurnFilter::GetProperties;
    info.video_render = &YqMirrorTurnFilter::VideoRender;
    obs_register_source(&info);
    return true;
}

// Nothing was acquired at load, so unload has nothing to release.
void obs_module_unload(void) {}
