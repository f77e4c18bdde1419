// The board plug-in: one input source type showing the courseware and
// whiteboard pages that the user-interface program paints.
#include "YqBoardCourseSource.h"

#include "YqPluginModule.h"

#include <obs-module.h>

namespace {

// obs_module_text returns the key itself when the locale has no text for it.
const char *GetName(void *) {
    return obs_module_text("board course");
}

} // namespace

YQ_DECLARE_MODULE()

OBS_MODULE_USE_DEFAULT_LOCALE("YqBoardCourse", "en-US")

MODULE_EXPORT const char *obs_module_description(void) {
    return "Source Board Course";
}

// Registers one input source type; Create's returned context is what libobs passes to the other
// callbacks. Always reports success.
bool obs_module_load(void) {
    obs_source_info info = {};
    info.id = "board_course_source";
    info.type = OBS_SOURCE_TYPE_INPUT;
    // Custom draw means video_render draws on its own and gets no effect.
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_AUDIO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_SRGB;
    info.icon_type = OBS_ICON_TYPE_UNKNOWN;
    info.get_name = GetName;
    info.create = &YqBoardCourseSource::Create;
    info.destroy = &YqBoardCourseSource::Destroy;
    info.update = &YqBoardCourseSource::Update;
    info.get_defaults = &YqBoardCourseSource::GetDefaults;
    info.get_width = &YqBoardCourseSource::GetWidth;
    info.get_height = &YqBoardCourseSource::GetHeight;
    info.video_render = &YqBoardCourseSource::VideoRender;
    obs_register_source(&info);
    return true;
}

void obs_module_unload(void) {}
