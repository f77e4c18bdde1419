// One camera frame through the beauty helper with effects on, against a bare
// GL round trip of the same frame on the same kind of context (upload, one
// draw into a framebuffer, read back) and against a plain copy.
#include "BEFEffectGLContext.h"
#include "Cache.h"
#include "YqBeautyHelper.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Fills an RGBA frame with byte i*31 truncated to 8 bits (0, 31, 62, ... 248, 23, ...), so
// neighbouring bytes differ and a copy that drops or shifts data fails the comparison in
// BM_BareGLRoundTrip.
std::vector<uint8_t> Frame(int width, int height) {
    // The size is computed in size_t so width * height * 4 cannot overflow int; 1920 x 1080 gives
    // 8,294,400 bytes.
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 31);
    }
    return frame;
}

void BM_ProcVideoData(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Cache::GetInstance()->Set("YqBeautyEffectConfigCache.nSkinSmooth", 60);
    Cache::GetInstance()->Set("YqBeautyEffectConfigCache.nSkinWhitenLengbai", 40);
    YqBeautyHelper *helper = YqBeautyHelper::getInstance();
    if (!helper->Setup()) {
        // With the library missing, the run is marked skipped instead of timing nothing.
        state.SkipWithError("beauty library not loaded");
        return;
    }
    auto src = Frame(width, height);
    std::vector<uint8_t> dst(src.size());
    // One untimed call first, so anything done only on the first frame stays out of the timings.
    helper->ProcVideoData(width, height, src.data(), dst.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(helper->ProcVideoData(width, height, src.data(), dst.data()));
    }
    // Uninit runs after timing ends, so it is never counted.
    helper->Uninit();
}

// The least a GL pass costs: the same uploads, one textured draw into a
// framebuffer and the read-back.
class BareRoundTrip {
public:
    // A context must be current before any GL entry point is resolved or called. Returns false
    // only when the context cannot be set up or made current.
    bool Init(const BEGLESTable &gl) {
        BEGLFunctions::Load();
        if (!m_context.SetWindow(0) || !m_context.makeCurrentContext()) {
            return false;
        }
        // Entry points that the shared table does not hold are resolved by name.
        const auto get = [](const char *name) { return BEGLFunctions::ResolveGLES(name); };
        m_createShader = reinterpret_cast<PFNGLCREATESHADERPROC>(get("glCreateShader"));
        m_shaderSource = reinterpret_cast<PFNGLSHADERSOURCEPROC>(get("glShaderSource"));
        m_compileShader = reinterpret_cast<PFNGLCOMPILESHADERPROC>(get("glCompileShader"));
        m_createProgram = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(get("glCreateProgram"));
        m_attachShader = reinterpret_cast<PFNGLATTACHSHADERPROC>(get("glAttachShader"));
        m_linkProgram = reinterpret_cast<PFNGLLINKPROGRAMPROC>(get("glLinkProgram"));
        m_useProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(get("glUseProgram"));
        m_drawArrays = reinterpret_cast<PFNGLDRAWARRAYSPROC>(get("glDrawArrays"));
        m_genVertexArrays = reinterpret_cast<PFNGLGENVERTEXARRAYSPROC>(get("glGenVertexArrays"));
        m_bindVertexArray = reinterpret_cast<PFNGLBINDVERTEXARRAYPROC>(get("glBindVertexArray"));
        // The vertex shader needs no buffers. gl_VertexID 0..3 maps to the corners (0,0), (1,0),
        // (0,1), (1,1), scaled to -1..1, and drawn as a triangle strip these cover the whole
        // viewport.
        const char *vs = "#version 300 es\nvoid main(){vec2 c=vec2(float(gl_VertexID&1),float((gl_VertexID>>1)&1));"
                         "gl_Position=vec4(c*2.0-1.0,0.0,1.0);}";
        // texelFetch at the fragment's integer position copies each texel one to one with no
        // filtering, so the output matches the input when the viewport equals the texture size.
        const char *fs = "#version 300 es\nprecision highp float;uniform sampler2D t;out vec4 o;"
                         "void main(){o=texelFetch(t,ivec2(gl_FragCoord.xy),0);}";
        const GLuint v = m_createShader(GL_VERTEX_SHADER);
        m_shaderSource(v, 1, &vs, nullptr);
        m_compileShader(v);
        const GLuint f = m_createShader(GL_FRAGMENT_SHADER);
        m_shaderSource(f, 1, &fs, nullptr);
        m_compileShader(f);
        m_program = m_createProgram();
        m_attachShader(m_program, v);
        m_attachShader(m_program, f);
        m_linkProgram(m_program);
        // The vertex array holds no attributes; the shader builds its positions from gl_VertexID.
        m_genVertexArrays(1, &m_vao);
        // Texture 0 receives the frame, and texture 1 is the draw's target that is read back.
        gl.GenTextures(2, m_textures);
        // As the beauty library sets its textures up: without these the
        // input has no complete level, and every fetch from it gives black
        // without reading the frame.
        for (const GLuint texture : m_textures) {
            gl.BindTexture(GL_TEXTURE_2D, texture);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.GenFramebuffers(1, &m_framebuffer);
        return true;
    }
    // Both textures are uploaded on every call, including fresh storage for the target, so each
    // iteration pays the same uploads as a real pass.
    void Run(const BEGLESTable &gl, int width, int height, const uint8_t *src, uint8_t *dst) {
        gl.BindTexture(GL_TEXTURE_2D, m_textures[0]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, src);
        gl.BindTexture(GL_TEXTURE_2D, m_textures[1]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        // The target is attached after its storage has been reallocated, so the framebuffer always
        // points at storage of the current size.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_textures[1], 0);
        gl.Viewport(0, 0, width, height);
        m_useProgram(m_program);
        // Texture 0 is bound again because the target's upload left texture 1 bound, and the draw
        // must sample the frame.
        gl.BindTexture(GL_TEXTURE_2D, m_textures[0]);
        m_bindVertexArray(m_vao);
        m_drawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // ReadPixels reads from the bound framebuffer, so it must come before the unbind. An RGBA
        // row of 1280 x 4 = 5120 bytes fits the default row alignment of 4.
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, dst);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    void Release() {
        m_context.doneCurrentContext();
        m_context.releaseGLContext();
    }

private:
    BEFEffectGLContext m_context;
    PFNGLCREATESHADERPROC m_createShader = nullptr;
    PFNGLSHADERSOURCEPROC m_shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC m_compileShader = nullptr;
    PFNGLCREATEPROGRAMPROC m_createProgram = nullptr;
    PFNGLATTACHSHADERPROC m_attachShader = nullptr;
    PFNGLLINKPROGRAMPROC m_linkProgram = nullptr;
    PFNGLUSEPROGRAMPROC m_useProgram = nullptr;
    PFNGLDRAWARRAYSPROC m_drawArrays = nullptr;
    PFNGLGENVERTEXARRAYSPROC m_genVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC m_bindVertexArray = nullptr;
    GLuint m_program = 0;
    GLuint m_vao = 0;
    GLuint m_textures[2] = {};
    GLuint m_framebuffer = 0;
};

void BM_BareGLRoundTrip(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    // Load runs before GLES() so the table is filled before it is taken. Init loads it again.
    BEGLFunctions::Load();
    const BEGLESTable &gl = BEGLFunctions::GLES();
    BareRoundTrip trip;
    if (!trip.Init(gl)) {
        state.SkipWithError("no GL context");
        return;
    }
    auto src = Frame(width, height);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        trip.Run(gl, width, height, src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    trip.Release();
    // The round trip copies the frame; anything else means it measured less.
    if (dst != src) {
        state.SkipWithError("the round trip did not give the frame back");
    }
}

// Baseline for moving one frame in memory: 3,686,400 bytes at 1280 x 720.
void BM_Memcpy(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto src = Frame(width, height);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
}

} // namespace

// All three benchmarks take the same width and height pairs, read through state.range(0) and
// range(1), so the rows for one size line up across them.
BENCHMARK(BM_ProcVideoData)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGLRoundTrip)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
