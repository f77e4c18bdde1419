/*
 * Runs frames through one instance of the effect engine inside its own EGL context. The
 * constructor loads the GL and EGL function tables and gives their resolvers to the engine. Init
 * then creates the context, the engine handle and two textures, and it must come before Render.
 * Render uploads a frame into the input texture, lets the engine process it into the output
 * texture and reads that back into the caller's buffer. Setters may run on other threads: each
 * setter that uses the engine handle, the process step and Release's handle swap all take m_mutex.
 */
#include "BEEffectHandle.h"

#include "YqBeautyLog.h"

#include <bef_effect_ai_api.h>

#include <chrono>
#include <set>
#include <utility>

namespace {

// All GL calls go through the loaded function table rather than through linked symbols.
const BEGLESTable &Gl() {
    return BEGLFunctions::GLES();
}

// True only when every GL entry that upload, read-back and cleanup call unconditionally was
// resolved. TexSubImage2D is optional and is tested where it is used.
bool HasGlCore(const BEGLESTable &gl) {
    return gl.GenTextures && gl.DeleteTextures && gl.BindTexture && gl.TexParameteri && gl.TexImage2D &&
           gl.PixelStorei && gl.GenFramebuffers && gl.DeleteFramebuffers && gl.BindFramebuffer &&
           gl.FramebufferTexture2D && gl.Viewport && gl.ReadPixels && gl.GetIntegerv;
}

// Logs a failed engine call; answers whether it succeeded.
bool Check(int result, const char *text) {
    if (result != BEF_RESULT_SUC) {
        YQBEAUTY_ERROR("error id = %d,  %s !", result, text);
        return false;
    }
    return true;
}

// Wall-clock seconds with millisecond precision: 12345 ms since the epoch gives 12.345.
double Timestamp() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(ms) / 1000.0;
}

} // namespace

BEEffectHandle::BEEffectHandle() {
    // Loading happens per handle and before any context exists, so the engine already has its EGL
    // and GLES resolvers when Init runs.
    LoadEGLDLL();
}

// Releases nothing of the engine or EGL: the owner calls Release first.
BEEffectHandle::~BEEffectHandle() = default;

void BEEffectHandle::LoadEGLDLL() {
    BEGLFunctions::Load();
    // The engine is given these resolvers for its EGL and GLES lookups.
    bef_effect_ai_load_egl_library_with_func(&BEGLFunctions::ResolveEGL);
    bef_effect_ai_load_glesv2_library_with_func(&BEGLFunctions::ResolveGLES);
    YQBEAUTY_INFO("Succeed to load egl dll!");
}

void BEEffectHandle::SetSize(int width, int height) {
    m_width = width;
    m_height = height;
    YQBEAUTY_INFO("effect handle set size %dx%d", width, height);
}

unsigned BEEffectHandle::CreateTexture() {
    const BEGLESTable &gl = Gl();
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void BEEffectHandle::Init() {
    blog(LOG_INFO, "[%s:%d][%s] ---> >>>>>> BEEffectHandle [MULTI_HANDLE_USE] ", YqBeautyBaseName(__FILE__), __LINE__,
         __func__);
    m_glContext.SetWindow(m_window);
    // Init's own GL work below needs this context current. If it is not, the engine handle is
    // still made but no textures are, and every later Render then fails in UploadFrame.
    const bool current = m_glContext.makeCurrentContext();
    // If either side is zero or negative, both are replaced: SetSize(0, 480) still ends as
    // 1280x720.
    if (m_width <= 0 || m_height <= 0) {
        m_width = 1280;
        m_height = 720;
    }
    void *handle = nullptr;
    // Each Check only logs a failure; the following steps still run and the handle is stored
    // whatever the results.
    Check(bef_effect_ai_create(&handle), "EffectHandle::initializeHandle:: create effect handle failed !");
    Check(bef_effect_ai_set_render_api(handle, 1), "EffectHandle::initializeHandle:: set_render_api failed !");
    Check(bef_effect_ai_init(handle, 1280, 720, m_modelDir.c_str(), ""),
          "EffectHandle::initializeHandle:: init effect handle failed !");
    Check(bef_effect_ai_composer_set_mode(handle, 1, 0),
          "EffectHandle::initializeHandle:: bef_effect_ai_composer_set_mode failed !");
    {
        // Setters on other threads read the handle under the mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The handle is published only after set-up, so a setter taking the lock never sees it
        // part-way through creation.
        m_handle = handle;
    }
    if (current && HasGlCore(Gl())) {
        m_inputTexture = CreateTexture();
        m_outputTexture = CreateTexture();
    }
    // Set even when context or texture creation did not succeed, so that Release still tears down
    // whatever was made.
    m_initialised = true;
    if (current) {
        m_glContext.doneCurrentContext();
    }
    YQBEAUTY_INFO("beauty effect handle init!");
}

// The textures' storage is made again only when the frame size changes;
// otherwise the frame replaces the input's pixels in place.
bool BEEffectHandle::UploadFrame(const unsigned char *src) {
    const BEGLESTable &gl = Gl();
    if (!HasGlCore(gl) || m_inputTexture == 0 || m_outputTexture == 0) {
        return false;
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.BindTexture(GL_TEXTURE_2D, m_inputTexture);
    // The first frame always takes the allocation path, because the stored texture size starts at
    // 0.
    const bool sameSize = m_textureWidth == m_width && m_textureHeight == m_height;
    if (sameSize && gl.TexSubImage2D != nullptr) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, src);
    } else {
        // Allocating also gives the output texture storage of the frame size, with no pixel data,
        // so the engine has a target to write into.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, src);
        gl.BindTexture(GL_TEXTURE_2D, m_outputTexture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        m_textureWidth = m_width;
        m_textureHeight = m_height;
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool BEEffectHandle::ReadBack(unsigned char *dst) {
    const BEGLESTable &gl = Gl();
    GLint previous = 0;
    // The current framebuffer binding is saved and restored, so the read-back leaves that binding
    // as it found it.
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (m_readFramebuffer == 0) {
        GLuint framebuffer = 0;
        gl.GenFramebuffers(1, &framebuffer);
        m_readFramebuffer = framebuffer;
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_readFramebuffer);
        // The output texture is attached only once and later frames reuse the attachment. This
        // stays valid because resizing respecifies the same texture name rather than replacing it.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_outputTexture, 0);
    } else {
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_readFramebuffer);
    }
    gl.Viewport(0, 0, m_width, m_height);
    // RGBA rows are width*4 bytes, always a multiple of 4, so rows come back packed. dst must hold
    // width*height*4 bytes; 1280x720, for example, needs 3,686,400.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, dst);
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return true;
}

void BEEffectHandle::DeleteGlObjects() {
    const BEGLESTable &gl = Gl();
    const GLuint textures[] = {m_inputTexture, m_outputTexture};
    // GL ignores texture name 0 here, so this also works when a texture was never made.
    gl.DeleteTextures(2, textures);
    if (m_readFramebuffer != 0) {
        const GLuint framebuffer = m_readFramebuffer;
        gl.DeleteFramebuffers(1, &framebuffer);
    }
}

// A frame the engine did not process is reported as failed and dst is not
// read back, so the caller never shows an unwritten texture.
bool BEEffectHandle::Render(const unsigned char *src, unsigned char *dst) {
    // Without a current context, no GL or engine call is made and the frame fails.
    if (!m_glContext.makeCurrentContext()) {
        return false;
    }
    // Each stage runs only if the previous one succeeded. A failure skips the remaining stages but
    // still reaches the swap and context release below.
    bool ok = m_handle != nullptr && src != nullptr && dst != nullptr && UploadFrame(src);
    const double timestamp = Timestamp();
    if (ok) {
        ok = Check(bef_effect_ai_set_width_height(m_handle, m_width, m_height), "bef_effect_ai_set_width_height") &&
             Check(bef_effect_ai_algorithm_texture(m_handle, m_inputTexture, timestamp),
                   "bef_effect_ai_algorithm_texture");
    }
    if (ok) {
        // Only the process step holds the lock, so setters can change the engine between frames
        // but not while it processes one.
        std::lock_guard<std::mutex> lock(m_mutex);
        ok = Check(bef_effect_ai_process_texture(m_handle, m_inputTexture, m_outputTexture, timestamp),
                   "bef_effect_ai_process_texture");
    }
    if (ok) {
        ok = ReadBack(dst);
    }
    // Reached on every path past the context check, so the context is not left current on this
    // thread after Render.
    m_glContext.swapBuffers();
    m_glContext.doneCurrentContext();
    return ok;
}

void BEEffectHandle::Release() {
    if (m_initialised) {
        const bool current = m_glContext.makeCurrentContext();
        void *handle = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Swapping under the lock leaves m_handle null for any setter that takes the lock
            // later. The engine handle itself is destroyed outside the lock.
            std::swap(handle, m_handle);
        }
        bef_effect_ai_destroy(handle);
        // GL objects are deleted only with the context current. The names are zeroed in every
        // case, so a later Init starts from fresh textures and framebuffer.
        if (current && HasGlCore(Gl())) {
            DeleteGlObjects();
        }
        m_inputTexture = 0;
        m_outputTexture = 0;
        m_readFramebuffer = 0;
        m_textureWidth = 0;
        m_textureHeight = 0;
        if (current) {
            m_glContext.doneCurrentContext();
        }
        // Drops the context so that a later Init can create a new one; initGLContext refuses to
        // run while one exists.
        m_glContext.releaseGLContext();
        m_window = 0;
        m_initialised = false;
    }
    YQBEAUTY_INFO("beauty effect handle release!");
}

void BEEffectHandle::SetFilter(const std::string &path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Check(bef_effect_ai_set_color_filter_v2(m_handle, path.c_str()), "bef_effect_ai_set_color_filter_v2");
}

void BEEffectHandle::SetFilterIntensity(float value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Check(bef_effect_ai_set_intensity(m_handle, BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2, value),
          "bef_effect_ai_set_intensity [BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2]");
}

void BEEffectHandle::SetSticker(const std::string &path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Check(bef_effect_ai_set_effect(m_handle, path.c_str()), "bef_effect_ai_set_effect");
}

void BEEffectHandle::SetRenderCacheTexture(const std::string &key, const std::string &path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Check(bef_effect_ai_set_render_cache_texture(m_handle, key.c_str(), path.c_str()),
          "bef_effect_ai_set_render_cache_texture");
}

void BEEffectHandle::UpdateComposerNodeIntensity(const std::string &nodePath, const std::string &key, float value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Check(bef_effect_ai_composer_update_node(m_handle, nodePath.c_str(), key.c_str(), value),
          "bef_effect_ai_composer_update_node");
}

void BEEffectHandle::UpdateComposerNodes(const std::vector<std::string> &nodePaths) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nodePaths.empty()) {
        Check(bef_effect_ai_composer_set_nodes(m_handle, nullptr, 0), "bef_effect_ai_composer_set_nodes");
        return;
    }
    // Duplicates are dropped and first occurrences kept in order, so {a, b, a} is passed as {a,
    // b}. kept points into the strings of nodePaths, which outlive the call.
    std::set<std::string> taken;
    std::vector<const char *> kept;
    for (const std::string &path : nodePaths) {
        if (taken.insert(path).second) {
            kept.push_back(path.c_str());
        }
    }
    Check(bef_effect_ai_composer_set_nodes(m_handle, kept.data(), static_cast<int>(kept.size())),
          "bef_effect_ai_composer_set_nodes");
}

void BEEffectHandle::SetLogCallback(int (*callback)(int level, const char *text)) {
    // Takes neither the engine handle nor the mutex.
    bef_effect_ai_set_log_to_local_func(callback);
}
