// The pen plug-in: one asynchronous input source type for pen drawings.
#include "YqPenSource.h"

#include "YqPluginModule.h"

#include <obs-module.h>

namespace {

// The shown name is the module's locale text under the key yqpen_source.
const char *GetName(void *) {
    return obs_module_text("yqpen_source");
}

} // namespace

YQ_DECLARE_MODULE()

OBS_MODULE_USE_DEFAULT_LOCALE("yqpen", "zh-CN")

MODULE_EXPORT const char *obs_module_description(void) {
    return "yqpen";
}

// The zeroed info leaves every callback not set here null. The async video flag means pictures
// reach the engine as pushed frames, not through a render callback.
bool obs_module_load(void) {
    obs_source_info info = {};
    info.id = "yqpen_source";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_ASYNC;
    info.icon_type = OBS_ICON_TYPE_AUDIO_INPUT;
    info.get_name = GetName;
    info.create = &YqPenSource::Create;
    info.destroy = &YqPenSource::Destroy;
    info.update = &YqPenSource::Update;
    info.get_defaults = &YqPenSource::GetDefaults;
    obs_register_source(&info);
    return true;
}
