#pragma once

// The smoothing pass as a compute dispatch: each invocation makes a tile of
// pixels from texels it fetches once, where the fragment program fetches ten
// per pixel. Same arithmetic, same bytes; the packed rows go through a buffer
// into the output texture. Used only where it provably matches the fragment
// program's output: both textures of the frame's size, an RGBA8 output, and
// a width the tile rows fill.

#include "EffectGLProgram.h"
#include "EffectPassParams.h"

class EffectBlurCompute {
public:
    // Resolves the compute entry points; false leaves the pass unusable.
    bool Resolve(bef_effect_ai_gl_resolver gles);
    // Builds the program on the current context; false when the context
    // has no compute support.
    bool Build(const EffectGLProgram &programs);
    // Forgets the objects of a context that is gone.
    void Forget();
    // Frees the objects on their own context, which is current.
    void Delete(const EffectGLProgram &programs);

    // Whether this pass can make the frame of input to output.
    bool Fits(unsigned input, unsigned output, int width, int height) const;
    // Draws input into output; texture unit 0 ends bound to 0, like the
    // fragment pass leaves it. Fits must have said yes, and the smoothing
    // must be above 0.
    void Run(unsigned input, unsigned output, int width, int height, const EffectPassParams &params);

private:
    bool HasSize(unsigned texture, int width, int height) const;
    bool IsRgba8(unsigned texture) const;
    void ReserveBuffer(int width, int height);
    void Dispatch(unsigned input, int width, int height, const EffectPassParams &params);
    void CopyToTexture(unsigned output, int width, int height);

    bool m_resolved = false;
    PFNGLUSEPROGRAMPROC m_useProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC m_getUniformLocation = nullptr;
    PFNGLUNIFORM1FPROC m_uniform1f = nullptr;
    PFNGLUNIFORM1IPROC m_uniform1i = nullptr;
    PFNGLUNIFORM2IPROC m_uniform2i = nullptr;
    PFNGLACTIVETEXTUREPROC m_activeTexture = nullptr;
    PFNGLBINDTEXTUREPROC m_bindTexture = nullptr;
    PFNGLGETTEXLEVELPARAMETERIVPROC m_getTexLevelParameteriv = nullptr;
    PFNGLGENBUFFERSPROC m_genBuffers = nullptr;
    PFNGLDELETEBUFFERSPROC m_deleteBuffers = nullptr;
    PFNGLBINDBUFFERPROC m_bindBuffer = nullptr;
    PFNGLBINDBUFFERBASEPROC m_bindBufferBase = nullptr;
    PFNGLBUFFERDATAPROC m_bufferData = nullptr;
    PFNGLDISPATCHCOMPUTEPROC m_dispatchCompute = nullptr;
    PFNGLMEMORYBARRIERPROC m_memoryBarrier = nullptr;
    PFNGLPIXELSTOREIPROC m_pixelStorei = nullptr;
    PFNGLTEXSUBIMAGE2DPROC m_texSubImage2D = nullptr;
    PFNGLGETINTEGERVPROC m_getIntegerv = nullptr;
    PFNGLGETINTEGERI_VPROC m_getIntegeri_v = nullptr;

    struct Program {
        GLuint name = 0;
        GLint smoothAt = -1;
        GLint whitenAt = -1;
        GLint tintAt = -1;
        GLint sizeAt = -1;
        GLint textureAt = -1;
    };
    Program Link(const EffectGLProgram &programs, bool tint) const;

    // Indexed by whether the tint is on.
    Program m_programs[2];
    GLuint m_buffer = 0;
    long long m_bufferBytes = 0;
};
