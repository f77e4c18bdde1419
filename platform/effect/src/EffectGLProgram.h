#pragma once

// Compiles and links the engine's shader programs on the current context.

#include "bef_effect_ai_api.h"

#include <GLES3/gl31.h>

#include <initializer_list>
#include <utility>

class EffectGLProgram {
public:
    using Stage = std::pair<GLenum, const char *>;

    bool Resolve(bef_effect_ai_gl_resolver gles);
    // A linked program of the given stages, or 0 when one fails.
    GLuint Link(std::initializer_list<Stage> stages) const;
    void Delete(GLuint program) const;

private:
    PFNGLCREATESHADERPROC m_createShader = nullptr;
    PFNGLSHADERSOURCEPROC m_shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC m_compileShader = nullptr;
    PFNGLGETSHADERIVPROC m_getShaderiv = nullptr;
    PFNGLDELETESHADERPROC m_deleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC m_createProgram = nullptr;
    PFNGLATTACHSHADERPROC m_attachShader = nullptr;
    PFNGLLINKPROGRAMPROC m_linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC m_getProgramiv = nullptr;
    PFNGLDELETEPROGRAMPROC m_deleteProgram = nullptr;
};
