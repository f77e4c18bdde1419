#include "EffectGLPass.h"

namespace {

const char *const kVertexShader = R"(#version 300 es
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// texelFetch at the fragment's own integer position: no filtering, no row
// flip, so a pass without effects gives the input bytes back unchanged.
const char *const kFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D uTex;
uniform float uSmooth;
uniform float uWhiten;
uniform float uTint;
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uTex, 0) - ivec2(1);
    vec4 c = texelFetch(uTex, p, 0);
    if (uSmooth > 0.0) {
        vec4 sum = vec4(0.0);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                sum += texelFetch(uTex, clamp(p + ivec2(dx, dy), ivec2(0), last), 0);
            }
        }
        c = mix(c, sum / 9.0, uSmooth);
    }
    vec3 rgb = c.rgb + (vec3(1.0) - c.rgb) * (uWhiten * 0.5);
    rgb = mix(rgb, rgb * vec3(1.0, 0.85, 0.7), uTint);
    fragColor = vec4(rgb, c.a);
}
)";

template <class T> bool Take(bef_effect_ai_gl_resolver resolver, const char *name, T &slot) {
    slot = resolver ? reinterpret_cast<T>(resolver(name)) : nullptr;
    return slot != nullptr;
}

} // namespace

bool EffectGLPass::Resolve(bef_effect_ai_gl_resolver egl, bef_effect_ai_gl_resolver gles) {
    bool ok = Take(egl, "eglGetCurrentContext", m_getCurrentContext);
    ok &= Take(gles, "glCreateShader", m_createShader);
    ok &= Take(gles, "glShaderSource", m_shaderSource);
    ok &= Take(gles, "glCompileShader", m_compileShader);
    ok &= Take(gles, "glGetShaderiv", m_getShaderiv);
    ok &= Take(gles, "glDeleteShader", m_deleteShader);
    ok &= Take(gles, "glCreateProgram", m_createProgram);
    ok &= Take(gles, "glAttachShader", m_attachShader);
    ok &= Take(gles, "glLinkProgram", m_linkProgram);
    ok &= Take(gles, "glGetProgramiv", m_getProgramiv);
    ok &= Take(gles, "glUseProgram", m_useProgram);
    ok &= Take(gles, "glGetUniformLocation", m_getUniformLocation);
    ok &= Take(gles, "glUniform1f", m_uniform1f);
    ok &= Take(gles, "glUniform1i", m_uniform1i);
    ok &= Take(gles, "glGenFramebuffers", m_genFramebuffers);
    ok &= Take(gles, "glDeleteFramebuffers", m_deleteFramebuffers);
    ok &= Take(gles, "glBindFramebuffer", m_bindFramebuffer);
    ok &= Take(gles, "glFramebufferTexture2D", m_framebufferTexture2D);
    ok &= Take(gles, "glCheckFramebufferStatus", m_checkFramebufferStatus);
    ok &= Take(gles, "glGenVertexArrays", m_genVertexArrays);
    ok &= Take(gles, "glBindVertexArray", m_bindVertexArray);
    ok &= Take(gles, "glActiveTexture", m_activeTexture);
    ok &= Take(gles, "glBindTexture", m_bindTexture);
    ok &= Take(gles, "glViewport", m_viewport);
    ok &= Take(gles, "glDisable", m_disable);
    ok &= Take(gles, "glColorMask", m_colorMask);
    ok &= Take(gles, "glDrawArrays", m_drawArrays);
    ok &= Take(gles, "glGetIntegerv", m_getIntegerv);
    ok &= Take(gles, "glGetError", m_getError);
    return ok;
}

void *EffectGLPass::CurrentContext() const {
    return m_getCurrentContext ? m_getCurrentContext() : nullptr;
}

bool EffectGLPass::Build() {
    const auto compile = [this](GLenum type, const char *source) -> GLuint {
        const GLuint shader = m_createShader(type);
        m_shaderSource(shader, 1, &source, nullptr);
        m_compileShader(shader);
        GLint ok = GL_FALSE;
        m_getShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            m_deleteShader(shader);
            return 0;
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vs == 0 || fs == 0) {
        return false;
    }
    const GLuint program = m_createProgram();
    m_attachShader(program, vs);
    m_attachShader(program, fs);
    m_linkProgram(program);
    m_deleteShader(vs);
    m_deleteShader(fs);
    GLint linked = GL_FALSE;
    m_getProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        return false;
    }
    m_program = program;
    m_smoothAt = m_getUniformLocation(program, "uSmooth");
    m_whitenAt = m_getUniformLocation(program, "uWhiten");
    m_tintAt = m_getUniformLocation(program, "uTint");
    m_genVertexArrays(1, &m_vao);
    return true;
}

int EffectGLPass::Run(unsigned input, unsigned output, int width, int height, const EffectPassParams &params) {
    void *context = CurrentContext();
    if (context == nullptr) {
        return BEF_RESULT_NO_GL_CONTEXT;
    }
    if (context != m_context || m_program == 0) {
        m_program = 0;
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

    GLuint framebuffer = 0;
    m_genFramebuffers(1, &framebuffer);
    m_bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
    int result = BEF_RESULT_GL_ERROR;
    if (m_checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        m_viewport(0, 0, width, height);
        m_disable(GL_BLEND);
        m_disable(GL_DEPTH_TEST);
        m_disable(GL_CULL_FACE);
        m_disable(GL_SCISSOR_TEST);
        m_colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_useProgram(m_program);
        m_uniform1f(m_smoothAt, params.smooth);
        m_uniform1f(m_whitenAt, params.whiten);
        m_uniform1f(m_tintAt, params.tint);
        m_activeTexture(GL_TEXTURE0);
        m_bindTexture(GL_TEXTURE_2D, input);
        m_bindVertexArray(m_vao);
        m_drawArrays(GL_TRIANGLE_STRIP, 0, 4);
        m_bindVertexArray(0);
        m_bindTexture(GL_TEXTURE_2D, 0);
        result = m_getError() == GL_NO_ERROR ? BEF_RESULT_SUC : BEF_RESULT_GL_ERROR;
    }
    m_useProgram(static_cast<GLuint>(oldProgram));
    m_bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
    m_deleteFramebuffers(1, &framebuffer);
    m_viewport(oldViewport[0], oldViewport[1], oldViewport[2], oldViewport[3]);
    return result;
}
