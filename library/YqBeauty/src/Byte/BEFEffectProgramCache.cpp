/*
 * Builds the EGL_NONE-terminated context attribute list. The cache switch is added, and the
 * display's cache resized, only when the extension name occurs in the display's extension text.
 */
#include "BEFEffectProgramCache.h"

#include <cstring>

namespace BEFEffectProgramCache {

std::vector<EGLint> ContextAttributes(EGLDisplay display, int clientVersion, const char *extensions,
                                      ResizeProc resize) {
    std::vector<EGLint> attributes = {EGL_CONTEXT_CLIENT_VERSION, clientVersion};
    if (extensions != nullptr && std::strstr(extensions, kExtension) != nullptr) {
        attributes.insert(attributes.end(), {kContextCacheEnabled, EGL_TRUE});
        if (resize != nullptr) {
            resize(display, kCacheBytes, kCacheResize);
        }
    }
    attributes.push_back(EGL_NONE);
    return attributes;
}

} // namespace BEFEffectProgramCache
