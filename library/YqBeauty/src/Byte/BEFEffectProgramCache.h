#pragma once

// The program-cache step of context set-up: on a display that offers
// EGL_ANGLE_program_cache_control, contexts keep linked programs in the
// display's binary cache, which is given 10 MiB first, so an engine made
// again links its shaders from the cache.

#include <EGL/egl.h>

#include <vector>

namespace BEFEffectProgramCache {

constexpr const char *kExtension = "EGL_ANGLE_program_cache_control";
// EGL_CONTEXT_PROGRAM_BINARY_CACHE_ENABLED_ANGLE
constexpr EGLint kContextCacheEnabled = 0x3459;
// EGL_PROGRAM_CACHE_RESIZE_ANGLE
constexpr EGLenum kCacheResize = 0x3457;
constexpr EGLint kCacheBytes = 0xA00000;

// eglProgramCacheResizeANGLE
using ResizeProc = EGLint (*)(EGLDisplay display, EGLint limit, EGLenum mode);

// The attributes of a context of clientVersion on a display whose
// EGL_EXTENSIONS text is extensions (null: unknown). When the text names the
// extension, the cache switch is added and the display's cache is resized
// through resize (when that entry point was found).
std::vector<EGLint> ContextAttributes(EGLDisplay display, int clientVersion, const char *extensions, ResizeProc resize);

} // namespace BEFEffectProgramCache
