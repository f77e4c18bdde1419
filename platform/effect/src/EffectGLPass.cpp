/*
 * Implements the engine's drawing pass. Resolve takes the entry points once. Run rebuilds the
 * programs, vertex array and framebuffer whenever the current context differs from the one they
 * were built on. Each run takes the compute route when smoothing is on, the reference flag is off
 * and the blur pass fits. Otherwise it draws with the full or the plain fragment program. Run
 * restores the caller's program, framebuffer and viewport.
 */
#include "EffectGLPass.h"

#include "EffectGLResolve.h"
#include "EffectShaderText.h"

bool EffectGLPass::Resolve(bef_effect_ai_gl_resolver egl, bef_effect_ai_gl_resolver gles) {
    using effectgl::Take;
    // The &= form looks up every name even after a miss. The blur's own result is kept apart and
    // never makes Resolve fail.
    bool ok = Take(egl, "eglGetCurrentContext", m_getCurrentContext);
    ok &= m_programs.Resolve(gles);
    ok &= Take(gles, "glUseProgram", m_useProgram);
    ok &= Take(gles, "glGetUniformLocation", m_getUniformLocation);
    ok &= Take(gles, "glUniform1f", m_uniform1f);
    ok &= Take(gles, "glGenFramebuffers", m_genFramebuffers);
    ok &= Take(gles, "glDeleteFramebuffers", m_deleteFramebuffers);
    ok &= Take(gles, "glBindFramebuffer", m_bindFramebuffer);
    ok &= Take(gles, "glFramebufferTexture2D", m_framebufferTexture2D);
    ok &= Take(gles, "glCheckFramebufferStatus", m_checkFramebufferStatus);
    ok &= Take(gles, "glGenVertexArrays", m_genVertexArrays);
    ok &= Take(gles, "glDeleteVertexArrays", m_deleteVertexArrays);
    ok &= Take(gles, "glBindVertexArray", m_bindVertexArray);
    ok &= Take(gles, "glActiveTexture", m_activeTexture);
    ok &= Take(gles, "glBindTexture", m_bindTexture);
    ok &= Take(gles, "glViewport", m_viewport);
    ok &= Take(gles, "glDisable", m_disable);
    ok &= Take(gles, "glColorMask", m_colorMask);
    ok &= Take(gles, "glDrawArrays", m_drawArrays);
    ok &= Take(gles, "glGetIntegerv", m_getIntegerv);
    ok &= Take(gles, "glGetError", m_getError);
    // The compute route is optional: without it the fragment program runs.
    m_blurResolved = m_blur.Resolve(gles);
    return ok;
}

EffectGLPass::~EffectGLPass() {
    // The objects are deleted only on their own context. When another context is current, they are
    // dropped unfreed.
    if (m_context != nullptr && CurrentContext() == m_context) {
        DeleteObjects();
    }
}

void *EffectGLPass::CurrentContext() const {
    // Answers null until Resolve has found eglGetCurrentContext.
    return m_getCurrentContext ? m_getCurrentContext() : nullptr;
}

EffectGLPass::Program EffectGLPass::LinkDrawing(const char *fragment) const {
    Program program;
    // Both programs share the same vertex stage and differ only in the fragment text.
    program.name = m_programs.Link({{GL_VERTEX_SHADER, effectshader::kVertex}, {GL_FRAGMENT_SHADER, fragment}});
    if (program.name != 0) {
        program.smoothAt = m_getUniformLocation(program.name, "uSmooth");
        program.whitenAt = m_getUniformLocation(program.name, "uWhiten");
        program.tintAt = m_getUniformLocation(program.name, "uTint");
    }
    return program;
}

bool EffectGLPass::Build() {
    m_full = LinkDrawing(effectshader::kFragment);
    m_plain = LinkDrawing(effectshader::kPlainFragment);
    // If either program fails, both are freed. The vertex array and framebuffer are made only
    // after both have linked.
    if (m_full.name == 0 || m_plain.name == 0) {
        DeleteObjects();
        return false;
    }
    m_genVertexArrays(1, &m_vao);
    m_genFramebuffers(1, &m_framebuffer);
    // The blur build's result is not checked. A failed build leaves its names at 0, so Fits
    // answers no and the fragment route runs.
    if (m_blurResolved) {
        m_blur.Build(m_programs);
    }
    return true;
}

void EffectGLPass::DeleteObjects() {
    m_programs.Delete(m_full.name);
    m_programs.Delete(m_plain.name);
    m_full = Program();
    m_plain = Program();
    if (m_vao != 0) {
        m_deleteVertexArrays(1, &m_vao);
        m_vao = 0;
    }
    if (m_framebuffer != 0) {
        m_deleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
    }
    if (m_blurResolved) {
        m_blur.Delete(m_programs);
    }
}

int EffectGLPass::Draw(const Program &program, unsigned input, unsigned output, int width, int height,
                       const EffectPassParams &params) {
    // The same framebuffer is reused on every run; the output is attached anew each time.
    m_bindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    m_framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
    // An incomplete framebuffer is detached and reported. Run still restores the caller's
    // bindings.
    if (m_checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        return BEF_RESULT_GL_ERROR;
    }
    m_viewport(0, 0, width, height);
    m_disable(GL_BLEND);
    m_disable(GL_DEPTH_TEST);
    m_disable(GL_CULL_FACE);
    m_disable(GL_SCISSOR_TEST);
    m_colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_useProgram(program.name);
    m_uniform1f(program.smoothAt, params.smooth);
    m_uniform1f(program.whitenAt, params.whiten);
    m_uniform1f(program.tintAt, params.tint);
    m_activeTexture(GL_TEXTURE0);
    m_bindTexture(GL_TEXTURE_2D, input);
    m_bindVertexArray(m_vao);
    m_drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_bindVertexArray(0);
    m_bindTexture(GL_TEXTURE_2D, 0);
    // The caller's texture stays its own: the kept framebuffer lets it go.
    m_framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return BEF_RESULT_SUC;
}

int EffectGLPass::Run(unsigned input, unsigned output, int width, int height, const EffectPassParams &params) {
    void *context = CurrentContext();
    if (context == nullptr) {
        return BEF_RESULT_NO_GL_CONTEXT;
    }
    // A name of 0 also triggers a rebuild after an earlier build failed. m_context is set only
    // after Build succeeds, so a failed build is retried on the next run.
    if (context != m_context || m_full.name == 0) {
        // The old context's objects went with it.
        m_full = Program();
        m_plain = Program();
        m_vao = 0;
        m_framebuffer = 0;
        m_blur.Forget();
        m_context = nullptr;
        if (!Build()) {
            return BEF_RESULT_GL_ERROR;
        }
        m_context = context;
    }
    // Errors left by the caller are not ours to report.
    for (int i = 0; i < 16 && m_getError() != GL_NO_ERROR; ++i) {
    }
    GLint oldFramebuffer = 0;
    GLint oldProgram = 0;
    GLint oldViewport[4] = {};
    m_getIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    m_getIntegerv(GL_CURRENT_PROGRAM, &oldProgram);
    m_getIntegerv(GL_VIEWPORT, oldViewport);

    int result = BEF_RESULT_SUC;
    const bool smooth = params.smooth > 0.0f;
    // The reference flag forces the fragment route even when the compute route would fit.
    if (!params.reference && smooth && m_blur.Fits(input, output, width, height)) {
        m_blur.Run(input, output, width, height, params);
    } else {
        // The full program runs whenever smoothing is on or the reference flag is set. Otherwise
        // the plain program draws without the blur.
        result = Draw(params.reference || smooth ? m_full : m_plain, input, output, width, height, params);
    }
    // A GL error during either route turns success into BEF_RESULT_GL_ERROR. A framebuffer failure
    // keeps its own code.
    if (result == BEF_RESULT_SUC && m_getError() != GL_NO_ERROR) {
        result = BEF_RESULT_GL_ERROR;
    }
    m_useProgram(static_cast<GLuint>(oldProgram));
    m_bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
    m_viewport(oldViewport[0], oldViewport[1], oldViewport[2], oldViewport[3]);
    return result;
}
