// The RTC stream plug-in: one input source type whose pictures come from the
// RTC engine's render threads by signal.
#include "YqRtcStreamInfo.h"

#include "YqPluginModule.h"

#include <obs-module.h>

namespace {

// The display name of the source type; the type is registered below under the separate id
// "yqrtc_stream_source".
const char *GetName(void *) {
    return "yqrtc_stream";
}

// Hiding the source does nothing, so nothing is stopped or cleared when it leaves view.
void Nothing(void *) {}

// The source has no settings to apply, so updates are ignored.
void NoUpdate(void *, obs_data_t *) {}

} // namespace

YQ_DECLARE_MODULE()

OBS_MODULE_USE_DEFAULT_LOCALE("YqRtcStream", "zh-CN")

MODULE_EXPORT const char *obs_module_description(void) {
    return "RTC Stream source/encoder";
}

bool obs_module_load(void) {
    obs_source_info info = {};
    info.id = "yqrtc_stream_source";
    info.type = OBS_SOURCE_TYPE_INPUT;
    // OBS_SOURCE_ASYNC: pictures are pushed with obs_source_output_video2 from the signal
    // handlers, which is why no render callback is set.
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_ASYNC;
    info.icon_type = OBS_ICON_TYPE_CUSTOM;
    info.get_name = GetName;
    info.create = &YqRtcStreamInfo_t::Create;
    info.destroy = &YqRtcStreamInfo_t::Destroy;
    info.get_width = &YqRtcStreamInfo_t::GetWidth;
    info.get_height = &YqRtcStreamInfo_t::GetHeight;
    info.show = &YqRtcStreamInfo_t::Show;
    info.hide = Nothing;
    info.update = NoUpdate;
    obs_register_source(&info);
    return true;
}
