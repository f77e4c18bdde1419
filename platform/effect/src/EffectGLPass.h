#pragma once

// The one drawing pass of our effect engine: a full-frame quad from the input
// to the output texture on the caller's current GL context. Smoothing mixes a
// 3x3 box blur in, whitening brightens towards white, the filter tints. With
// all three at 0 the pass copies the texels exactly.

#include "bef_effect_ai_api.h"

#include <GLES3/gl3.h>

struct EffectPassParams {
    float smooth = 0.0f;
    float whiten = 0.0f;
    float tint = 0.0f;
};

class EffectGLPass {
public:
    // Resolves every entry point it uses; false when one is missing.
    bool Resolve(bef_effect_ai_gl_resolver egl, bef_effect_ai_gl_resolver gles);
    // The context current on this thread, or null.
    void *CurrentContext() const;
    // Draws input into output (width x height); restores the bindings it
    // changed. Returns a BEF_RESULT code.
    int Run(unsigned input, unsigned output, int width, int height, const EffectPassParams &params);

private:
    bool Build();

    void *(*m_getCurrentContext)() = nullptr;
    PFNGLCREATESHADERPROC m_createShader = nullptr;
    PFNGLSHADERSOURCEPROC m_shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC m_compileShader = nullptr;
    PFNGLGETSHADERIVPROC m_getShaderiv = nullptr;
    PFNGLDELETESHADERPROC m_deleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC m_createProgram = nullptr;
    PFNGLATTACHSHADERPROC m_attachShader = nullptr;
    PFNGLLINKPROGRAMPROC m_linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC m_getProgramiv = nullptr;
    PFNGLUSEPROGRAMPROC m_useProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC m_getUniformLocation = nullptr;
    PFNGLUNIFORM1FPROC m_uniform1f = nullptr;
    PFNGLUNIFORM1IPROC m_uniform1i = nullptr;
    PFNGLGENFRAMEBUFFERSPROC m_genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC m_deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC m_bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC m_framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC m_checkFramebufferStatus = nullptr;
    PFNGLGENVERTEXARRAYSPROC m_genVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC m_bindVertexArray = nullptr;
    PFNGLACTIVETEXTUREPROC m_activeTexture = nullptr;
    PFNGLBINDTEXTUREPROC m_bindTexture = nullptr;
    PFNGLVIEWPORTPROC m_viewport = nullptr;
    PFNGLDISABLEPROC m_disable = nullptr;
    PFNGLCOLORMASKPROC m_colorMask = nullptr;
    PFNGLDRAWARRAYSPROC m_drawArrays = nullptr;
    PFNGLGETINTEGERVPROC m_getIntegerv = nullptr;
    PFNGLGETERRORPROC m_getError = nullptr;

    // The program belongs to the context it was built in; a new context
    // (engine released and initialised again) gets a new one.
    void *m_context = nullptr;
    GLuint m_program = 0;
    GLuint m_vao = 0;
    GLint m_smoothAt = -1;
    GLint m_whitenAt = -1;
    GLint m_tintAt = -1;
};
