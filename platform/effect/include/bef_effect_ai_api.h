/*
 * Declares the C entry points the beauty library calls into the effect engine. A handle is an
 * opaque pointer from bef_effect_ai_create, and results are the int codes below. The two resolvers
 * must be loaded before bef_effect_ai_init, which takes its GL entry points from them. A handle
 * must be initialised before size changes, the algorithm call or drawing. The log hook receives
 * the text of each failing handle call.
 */
#pragma once

// Our effect engine: the plain-function interface the beauty library calls.
// Every call answers 0 on success and a negative code on failure. GL entry
// points are only ever taken from the two resolvers handed in.

#if defined(EFFECT_SDK_LIBRARY)
#define BEF_SDK_API __attribute__((visibility("default")))
#else
#define BEF_SDK_API
#endif

extern "C" {

typedef void *bef_effect_handle_t;
typedef int bef_effect_result_t;
// Returns the address of the named entry point, or null.
typedef void *(*bef_effect_ai_gl_resolver)(const char *name);
// The engine calls the hook with level 1 and ignores what it returns.
typedef int (*bef_effect_ai_log_func)(int level, const char *text);

enum {
    BEF_RESULT_SUC = 0,
    BEF_RESULT_FAIL = -1,
    BEF_RESULT_FILE_NOT_FIND = -2,
    BEF_RESULT_INVALID_HANDLE = -4,
    BEF_RESULT_INVALID_PARAM = -5,
    BEF_RESULT_NOT_INIT = -6,
    BEF_RESULT_NO_GL_CONTEXT = -7,
    BEF_RESULT_GL_ERROR = -8,
};

// The global filter strength of bef_effect_ai_set_intensity.
enum { BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2 = 12 };

BEF_SDK_API bef_effect_result_t bef_effect_ai_load_egl_library_with_func(bef_effect_ai_gl_resolver resolver);
BEF_SDK_API bef_effect_result_t bef_effect_ai_load_glesv2_library_with_func(bef_effect_ai_gl_resolver resolver);
BEF_SDK_API bef_effect_result_t bef_effect_ai_set_log_to_local_func(bef_effect_ai_log_func func);

BEF_SDK_API bef_effect_result_t bef_effect_ai_create(bef_effect_handle_t *handle);
// A null or unknown handle is ignored.
BEF_SDK_API void bef_effect_ai_destroy(bef_effect_handle_t handle);
BEF_SDK_API bef_effect_result_t bef_effect_ai_set_render_api(bef_effect_handle_t handle, int api);
// Width and height must be above 0, and modelDir must be an existing folder. Both resolvers must
// have been loaded and a context must be current, or nothing changes.
BEF_SDK_API bef_effect_result_t bef_effect_ai_init(bef_effect_handle_t handle, int width, int height,
                                                   const char *modelDir, const char *deviceName);
BEF_SDK_API bef_effect_result_t bef_effect_ai_composer_set_mode(bef_effect_handle_t handle, int mode, int orderType);

// Sets the size the next process_texture draws at.
BEF_SDK_API bef_effect_result_t bef_effect_ai_set_width_height(bef_effect_handle_t handle, int width, int height);
BEF_SDK_API bef_effect_result_t bef_effect_ai_algorithm_texture(bef_effect_handle_t handle, unsigned texture,
                                                                double timestamp);
// Both textures must be nonzero; the frame is drawn at the handle's current size.
BEF_SDK_API bef_effect_result_t bef_effect_ai_process_texture(bef_effect_handle_t handle, unsigned input,
                                                              unsigned output, double timestamp);

// A null or empty path clears the filter; any other path must be an existing folder.
BEF_SDK_API bef_effect_result_t bef_effect_ai_set_color_filter_v2(bef_effect_handle_t handle, const char *path);
// Only BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2 is accepted.
BEF_SDK_API bef_effect_result_t bef_effect_ai_set_intensity(bef_effect_handle_t handle, int type, float value);
BEF_SDK_API bef_effect_result_t bef_effect_ai_set_effect(bef_effect_handle_t handle, const char *path);
BEF_SDK_API bef_effect_result_t bef_effect_ai_set_render_cache_texture(bef_effect_handle_t handle, const char *key,
                                                                       const char *path);
// Every node must be an existing folder, or the old list stays.
BEF_SDK_API bef_effect_result_t bef_effect_ai_composer_set_nodes(bef_effect_handle_t handle, const char **nodes,
                                                                 int count);
// The node must be in the current list.
BEF_SDK_API bef_effect_result_t bef_effect_ai_composer_update_node(bef_effect_handle_t handle, const char *node,
                                                                   const char *key, float value);
}
