// The watermark overlay plug-in: one video filter that draws names, badges
// and voice levels over a camera picture by a rule configuration.
#include "TesselFilter.h"

#include "YqPluginModule.h"

#include <obs-module.h>

YQ_DECLARE_MODULE()

OBS_MODULE_USE_DEFAULT_LOCALE("tessel-overlay", "en-US")

MODULE_EXPORT const char *obs_module_description(void) {
    return "tessel overlay";
}

bool obs_module_load(void) {
    static obs_source_info info = {};
    info.id = "tessel_overlay";
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_SRGB;
    info.get_name = &TesselFilter::GetName;
    info.create = &TesselFilter::Create;
    info.destroy = &TesselFilter::Destroy;
    info.get_defaults = &TesselFilter::GetDefaults;
    info.get_properties = &TesselFilter::GetProperties;
    info.update = &TesselFilter::Update;
    info.video_tick = &TesselFilter::Tick;
    info.video_render = &TesselFilter::Render;
    obs_register_source(&info);
    return true;
}

void obs_module_unload(void) {}
