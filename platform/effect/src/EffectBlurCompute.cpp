/*
 * Runs the smoothing pass as compute work in five steps. It resolves its own entry points and
 * links two programs, one without the tint and one with it. It checks that the frame fits. It then
 * dispatches into a shader storage buffer, and copies the buffer into the output texture through
 * the pixel unpack binding. Build must succeed before Fits or Run. Run saves and restores every
 * buffer binding and unpack setting it changes.
 */
#include "EffectBlurCompute.h"

#include "EffectGLResolve.h"
#include "EffectShaderText.h"

namespace {

// Rounds up twice, first to whole tiles and then to whole groups. For example, 1000 pixels with
// tiles of 4 and groups of 16 gives 250 tiles, which makes 16 groups.
int Groups(int pixels, int tile, int group) {
    const int tiles = (pixels + tile - 1) / tile;
    return (tiles + group - 1) / group;
}

} // namespace

bool EffectBlurCompute::Resolve(bef_effect_ai_gl_resolver gles) {
    using effectgl::Take;
    // The &= form still looks up every name after one is missing. m_resolved is true only when all
    // of them were found.
    bool ok = Take(gles, "glUseProgram", m_useProgram);
    ok &= Take(gles, "glGetUniformLocation", m_getUniformLocation);
    ok &= Take(gles, "glUniform1f", m_uniform1f);
    ok &= Take(gles, "glUniform1i", m_uniform1i);
    ok &= Take(gles, "glUniform2i", m_uniform2i);
    ok &= Take(gles, "glActiveTexture", m_activeTexture);
    ok &= Take(gles, "glBindTexture", m_bindTexture);
    ok &= Take(gles, "glGetTexLevelParameteriv", m_getTexLevelParameteriv);
    ok &= Take(gles, "glGenBuffers", m_genBuffers);
    ok &= Take(gles, "glDeleteBuffers", m_deleteBuffers);
    ok &= Take(gles, "glBindBuffer", m_bindBuffer);
    ok &= Take(gles, "glBindBufferBase", m_bindBufferBase);
    ok &= Take(gles, "glBufferData", m_bufferData);
    ok &= Take(gles, "glDispatchCompute", m_dispatchCompute);
    ok &= Take(gles, "glMemoryBarrier", m_memoryBarrier);
    ok &= Take(gles, "glPixelStorei", m_pixelStorei);
    ok &= Take(gles, "glTexSubImage2D", m_texSubImage2D);
    ok &= Take(gles, "glGetIntegerv", m_getIntegerv);
    ok &= Take(gles, "glGetIntegeri_v", m_getIntegeri_v);
    m_resolved = ok;
    return ok;
}

// Uniform locations are read only when linking succeeded. Otherwise they stay -1 and the name
// stays 0.
EffectBlurCompute::Program EffectBlurCompute::Link(const EffectGLProgram &programs, bool tint) const {
    Program program;
    const std::string source = effectshader::BlurCompute(tint);
    program.name = programs.Link({{GL_COMPUTE_SHADER, source.c_str()}});
    if (program.name != 0) {
        program.smoothAt = m_getUniformLocation(program.name, "uSmooth");
        program.whitenAt = m_getUniformLocation(program.name, "uWhiten");
        program.tintAt = m_getUniformLocation(program.name, "uTint");
        program.sizeAt = m_getUniformLocation(program.name, "uSize");
        program.textureAt = m_getUniformLocation(program.name, "uTex");
    }
    return program;
}

bool EffectBlurCompute::Build(const EffectGLProgram &programs) {
    // Earlier names are dropped without being freed, so every failure path leaves the pass
    // unbuilt.
    Forget();
    if (!m_resolved) {
        return false;
    }
    m_programs[0] = Link(programs, false);
    m_programs[1] = Link(programs, true);
    // Both variants must link, or neither is kept. Fits tests only the first name and relies on
    // this.
    if (m_programs[0].name == 0 || m_programs[1].name == 0) {
        Delete(programs);
        return false;
    }
    return true;
}

void EffectBlurCompute::Forget() {
    m_programs[0] = Program();
    m_programs[1] = Program();
    m_buffer = 0;
    m_bufferBytes = 0;
}

void EffectBlurCompute::Delete(const EffectGLProgram &programs) {
    programs.Delete(m_programs[0].name);
    programs.Delete(m_programs[1].name);
    if (m_buffer != 0) {
        m_deleteBuffers(1, &m_buffer);
    }
    Forget();
}

// Binds the texture to the active unit and reads its level 0 size. The texture stays bound, and
// Fits unbinds it.
bool EffectBlurCompute::HasSize(unsigned texture, int width, int height) const {
    GLint w = 0;
    GLint h = 0;
    m_bindTexture(GL_TEXTURE_2D, texture);
    m_getTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    m_getTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    return w == width && h == height;
}

// The buffer holds RGBA bytes: only an 8-bit normalised RGBA target stores
// what the fragment program would have written there.
bool EffectBlurCompute::IsRgba8(unsigned texture) const {
    GLint format = 0;
    m_bindTexture(GL_TEXTURE_2D, texture);
    m_getTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // The unsized GL_RGBA is also accepted here. The 8-bit checks that follow then reject any
    // other storage behind it.
    if (format != GL_RGBA8 && format != GL_RGBA) {
        return false;
    }
    const GLenum sizes[] = {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE};
    for (const GLenum size : sizes) {
        GLint bits = 0;
        m_getTexLevelParameteriv(GL_TEXTURE_2D, 0, size, &bits);
        if (bits != 8) {
            return false;
        }
    }
    // Checking for a normalised type rules out integer textures that also have 8-bit channels.
    GLint type = 0;
    m_getTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_TYPE, &type);
    return type == GL_UNSIGNED_NORMALIZED;
}

bool EffectBlurCompute::Fits(unsigned input, unsigned output, int width, int height) const {
    if (m_programs[0].name == 0 || width <= 0 || height <= 0 || width % effectshader::kTileWidth != 0) {
        return false;
    }
    // Unit 0 is selected so that the probes bind on it and end bound to 0, as Run's contract says.
    m_activeTexture(GL_TEXTURE0);
    const bool fits = HasSize(input, width, height) && HasSize(output, width, height) && IsRgba8(output);
    m_bindTexture(GL_TEXTURE_2D, 0);
    return fits;
}

void EffectBlurCompute::ReserveBuffer(int width, int height) {
    // The size is computed in long long because int would overflow on large frames. For example,
    // 32768 × 32768 × 4 is 4,294,967,296 bytes.
    const long long bytes = static_cast<long long>(width) * height * 4;
    if (m_buffer == 0) {
        m_genBuffers(1, &m_buffer);
        m_bufferBytes = 0;
    }
    // The buffer only grows, so a smaller frame reuses the larger store. A freshly generated
    // buffer starts at 0 bytes, which makes the first call allocate.
    if (bytes > m_bufferBytes) {
        m_bindBuffer(GL_SHADER_STORAGE_BUFFER, m_buffer);
        m_bufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_DYNAMIC_COPY);
        m_bufferBytes = bytes;
    }
}

void EffectBlurCompute::Dispatch(unsigned input, int width, int height, const EffectPassParams &params) {
    // Any nonzero tint selects the tinted variant.
    const Program &program = m_programs[params.tint != 0.0f ? 1 : 0];
    m_useProgram(program.name);
    m_uniform1f(program.smoothAt, params.smooth);
    m_uniform1f(program.whitenAt, params.whiten);
    m_uniform1f(program.tintAt, params.tint);
    m_uniform2i(program.sizeAt, width, height);
    // The sampler reads unit 0, the unit the input is bound to just below.
    m_uniform1i(program.textureAt, 0);
    m_activeTexture(GL_TEXTURE0);
    m_bindTexture(GL_TEXTURE_2D, input);
    // This replaces the caller's indexed binding 0; Run puts it back.
    m_bindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, m_buffer);
    using namespace effectshader;
    m_dispatchCompute(static_cast<GLuint>(Groups(width, kTileWidth, kGroupWidth)),
                      static_cast<GLuint>(Groups(height, kTileHeight, kGroupHeight)), 1);
    // The pixel-buffer barrier makes the shader's writes visible to the unpack upload that
    // follows.
    m_memoryBarrier(GL_PIXEL_BUFFER_BARRIER_BIT);
}

// A buffer-to-texture upload with tightly packed rows, whatever the caller
// left in the unpack state.
void EffectBlurCompute::CopyToTexture(unsigned output, int width, int height) {
    // Row length and skips are set to 0 and alignment to 4. Each row is width × 4 bytes, which is
    // always a multiple of 4, so the rows read as tightly packed.
    const GLenum states[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
    GLint saved[4] = {};
    for (int i = 0; i < 4; ++i) {
        m_getIntegerv(states[i], &saved[i]);
        m_pixelStorei(states[i], states[i] == GL_UNPACK_ALIGNMENT ? 4 : 0);
    }
    GLint unpackBuffer = 0;
    // The caller's unpack buffer is saved because the upload has to read from ours.
    m_getIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    m_bindBuffer(GL_PIXEL_UNPACK_BUFFER, m_buffer);
    m_bindTexture(GL_TEXTURE_2D, output);
    // With an unpack buffer bound, the null pointer means offset 0 into m_buffer.
    m_texSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    m_bindTexture(GL_TEXTURE_2D, 0);
    m_bindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    for (int i = 0; i < 4; ++i) {
        m_pixelStorei(states[i], saved[i]);
    }
}

void EffectBlurCompute::Run(unsigned input, unsigned output, int width, int height, const EffectPassParams &params) {
    // Both the generic binding and indexed binding 0 are saved, because ReserveBuffer and Dispatch
    // change both.
    GLint storageBuffer = 0;
    GLint storageBinding = 0;
    m_getIntegerv(GL_SHADER_STORAGE_BUFFER_BINDING, &storageBuffer);
    m_getIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 0, &storageBinding);
    ReserveBuffer(width, height);
    Dispatch(input, width, height, params);
    CopyToTexture(output, width, height);
    // The caller's storage binding comes back whole; a range it bound there
    // comes back as the whole buffer (the beauty library binds none).
    m_bindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLuint>(storageBinding));
    m_bindBuffer(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(storageBuffer));
}
