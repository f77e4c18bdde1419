#pragma once

// The one drawing pass of our effect engine: a full-frame quad from the input
// to the output texture on the caller's current GL context. Smoothing mixes a
// 3x3 box blur in, whitening brightens towards white, the filter tints. With
// all three at 0 the pass copies the texels exactly.
//
// The fragment program of effectshader::kFragment defines the result. Two
// cheaper routes give the same bytes: without smoothing a program that leaves
// the unused blur out, with smoothing the compute pass where it fits.

#include "EffectBlurCompute.h"
#include "EffectGLProgram.h"
#include "EffectPassParams.h"
#include "bef_effect_ai_api.h"

#include <GLES3/gl31.h>

class EffectGLPass {
public:
    EffectGLPass() = default;
    EffectGLPass(const EffectGLPass &) = delete;
    EffectGLPass &operator=(const EffectGLPass &) = delete;
    // Frees the GL objects when their context is the current one; a context
    // already gone took them with it.
    ~EffectGLPass();

    // Resolves every entry point it uses; false when one is missing.
    bool Resolve(bef_effect_ai_gl_resolver egl, bef_effect_ai_gl_resolver gles);
    // The context current on this thread, or null.
    void *CurrentContext() const;
    // Draws input into output (width x height); restores the bindings it
    // changed. Returns a BEF_RESULT code.
    int Run(unsigned input, unsigned output, int width, int height, const EffectPassParams &params);

private:
    struct Program {
        GLuint name = 0;
        GLint smoothAt = -1;
        GLint whitenAt = -1;
        GLint tintAt = -1;
    };

    bool Build();
    Program LinkDrawing(const char *fragment) const;
    void DeleteObjects();
    int Draw(const Program &program, unsigned input, unsigned output, int width, int height,
             const EffectPassParams &params);

    void *(*m_getCurrentContext)() = nullptr;
    EffectGLProgram m_programs;
    EffectBlurCompute m_blur;
    bool m_blurResolved = false;
    PFNGLUSEPROGRAMPROC m_useProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC m_getUniformLocation = nullptr;
    PFNGLUNIFORM1FPROC m_uniform1f = nullptr;
    PFNGLGENFRAMEBUFFERSPROC m_genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC m_deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC m_bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC m_framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC m_checkFramebufferStatus = nullptr;
    PFNGLGENVERTEXARRAYSPROC m_genVertexArrays = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC m_deleteVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC m_bindVertexArray = nullptr;
    PFNGLACTIVETEXTUREPROC m_activeTexture = nullptr;
    PFNGLBINDTEXTUREPROC m_bindTexture = nullptr;
    PFNGLVIEWPORTPROC m_viewport = nullptr;
    PFNGLDISABLEPROC m_disable = nullptr;
    PFNGLCOLORMASKPROC m_colorMask = nullptr;
    PFNGLDRAWARRAYSPROC m_drawArrays = nullptr;
    PFNGLGETINTEGERVPROC m_getIntegerv = nullptr;
    PFNGLGETERRORPROC m_getError = nullptr;

    // The programs belong to the context they were built in; a new context
    // (engine released and initialised again) gets new ones.
    void *m_context = nullptr;
    Program m_full;
    Program m_plain;
    GLuint m_vao = 0;
    GLuint m_framebuffer = 0;
};
