/*
 * Owns one EGL display, config, surface and context for off-screen rendering. SetWindow stores the
 * native window and calls initGLContext. That opens the surfaceless display (falling back to the
 * default one), initialises it, tries an ES3 and then an ES2 context, and checks the context can
 * be made current and released; only then is m_created set. Callers then bracket GL work with
 * makeCurrentContext and doneCurrentContext. releaseGLContext tears everything down so
 * initGLContext can run again. Display use is counted through BEFEffectGLDisplays so that several
 * contexts in one process can share a display.
 */
#include "BEFEffectGLContext.h"

#include "BEFEffectGLDisplays.h"
#include "BEFEffectProgramCache.h"
#include "YqBeautyLog.h"

#include <cstring>
#include <vector>

namespace {

// EGL entries come from the loaded table; an entry that was not found is null.
const BEEGLTable &Egl() {
    return BEGLFunctions::EGL();
}

// These entries are called without further checks, so all must be present before any EGL work
// starts. GetPlatformDisplayEXT is optional and is tested in OpenDisplay.
bool HasEglCore(const BEEGLTable &egl) {
    return egl.GetDisplay && egl.Initialize && egl.Terminate && egl.ChooseConfig && egl.CreatePbufferSurface &&
           egl.CreateWindowSurface && egl.DestroySurface && egl.CreateContext && egl.DestroyContext &&
           egl.MakeCurrent && egl.GetError && egl.QueryString;
}

} // namespace

bool BEFEffectGLContext::SetWindow(EGLNativeWindowType window) {
    // The window must be stored first, because createGLESContext chooses window or pbuffer
    // attributes from it; 0 means off-screen.
    m_window = window;
    return initGLContext();
}

// This system's default display is Mesa's surfaceless platform: it needs no
// window system and opens no second X connection beside the engine's.
bool BEFEffectGLContext::OpenDisplay() {
    const BEEGLTable &egl = Egl();
    // Reset first, so a missing extension entry or a failed lookup leaves no stale display behind.
    m_display = EGL_NO_DISPLAY;
    if (egl.GetPlatformDisplayEXT != nullptr) {
        m_display = egl.GetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    return m_display != EGL_NO_DISPLAY;
}

bool BEFEffectGLContext::InitializeFallbackDisplay() {
    const BEEGLTable &egl = Egl();
    YQBEAUTY_INFO("Unable to initialize EGL through eglGetDisplay");
    YQBEAUTY_INFO("eglGetPlatformDisplay begin");
    // The fallback asks for the generic default display instead of the surfaceless platform.
    m_display = egl.GetDisplay(EGL_DEFAULT_DISPLAY);
    YQBEAUTY_INFO("eglGetPlatformDisplay end");
    YQBEAUTY_INFO("eglGetPlatformDisplay eglInitialize begin");
    EGLint major = 0;
    EGLint minor = 0;
    if (m_display != EGL_NO_DISPLAY) {
        // The count is taken before Initialize. If Initialize fails, the count is undone with no
        // action attached, so nothing is terminated.
        BEFEffectGLDisplays::Acquire(m_display);
        if (egl.Initialize(m_display, &major, &minor) == EGL_TRUE) {
            YQBEAUTY_INFO("eglGetPlatformDisplay eglInitialize end");
            YQBEAUTY_INFO("EGL init with version %d.%d", major, minor);
            return true;
        }
        BEFEffectGLDisplays::Release(m_display, nullptr);
    }
    YQBEAUTY_INFO("Unable to initialize EGL through eglGetPlatformDisplay");
    m_display = EGL_NO_DISPLAY;
    return false;
}

bool BEFEffectGLContext::initGLContext() {
    // A second call without releaseGLContext fails and leaves the existing context as it is.
    if (m_created) {
        YQBEAUTY_INFO("u already have glContext, u need releaseGLContext before initGLContext");
        return false;
    }
    const BEEGLTable &egl = Egl();
    if (!HasEglCore(egl) || !OpenDisplay()) {
        YQBEAUTY_INFO("Unable to open connection to local windowing system");
        m_display = EGL_NO_DISPLAY;
        return false;
    }
    EGLint major = 0;
    EGLint minor = 0;
    // The same pairing as in the fallback: a failed Initialize undoes this count before the
    // fallback acquires the default display.
    BEFEffectGLDisplays::Acquire(m_display);
    if (egl.Initialize(m_display, &major, &minor) == EGL_TRUE) {
        YQBEAUTY_INFO("EGL init with version %d.%d", major, minor);
    } else {
        BEFEffectGLDisplays::Release(m_display, nullptr);
        if (!InitializeFallbackDisplay()) {
            return false;
        }
    }
    // ES3 is tried first. Each attempt overwrites m_clientVersion, so it ends up matching the
    // context that is kept.
    if (createGLESContext(3)) {
        YQBEAUTY_INFO("Create ES3 Context Success");
    } else if (createGLESContext(2)) {
        YQBEAUTY_INFO("Create ES2 Context Success");
    } else {
        // No context was made, so the display's count is dropped before returning.
        ForgetDisplay();
        YQBEAUTY_INFO("Create ESX Context Failed");
        return false;
    }
    // A trial make-current and release proves the context usable and leaves nothing current. Init
    // and Render make the context current themselves when they need it.
    if (egl.MakeCurrent(m_display, m_surface, m_surface, m_context) != EGL_TRUE) {
        YQBEAUTY_INFO("MakeCurrent failed");
    } else if (egl.MakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) != EGL_TRUE) {
        YQBEAUTY_INFO("MakeCurrent EGL_NO_CONTEXT failed");
    } else {
        m_created = true;
        YQBEAUTY_INFO("initialize gl context success!");
        return true;
    }
    // Either make-current failure undoes the context, surface and display, so m_created stays
    // false.
    DestroyContextAndSurface();
    ForgetDisplay();
    return false;
}

bool BEFEffectGLContext::createGLESContext(int version) {
    const BEEGLTable &egl = Egl();
    // Any version below 3 is treated as 2: a request for 1 yields an ES2 config.
    m_clientVersion = version >= 3 ? 3 : 2;
    const EGLint renderable = m_clientVersion == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    // Used only with a native window. It asks for a 5-6-5 RGB colour buffer with no alpha and a
    // 24-bit depth buffer.
    const EGLint windowAttributes[] = {EGL_RENDERABLE_TYPE,
                                       renderable,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_BUFFER_SIZE,
                                       0,
                                       EGL_RED_SIZE,
                                       5,
                                       EGL_GREEN_SIZE,
                                       6,
                                       EGL_BLUE_SIZE,
                                       5,
                                       EGL_ALPHA_SIZE,
                                       0,
                                       EGL_COLOR_BUFFER_TYPE,
                                       EGL_RGB_BUFFER,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_LEVEL,
                                       0,
                                       EGL_SAMPLE_BUFFERS,
                                       0,
                                       EGL_SAMPLES,
                                       0,
                                       EGL_STENCIL_SIZE,
                                       0,
                                       EGL_TRANSPARENT_TYPE,
                                       EGL_NONE,
                                       EGL_TRANSPARENT_RED_VALUE,
                                       EGL_DONT_CARE,
                                       EGL_TRANSPARENT_GREEN_VALUE,
                                       EGL_DONT_CARE,
                                       EGL_TRANSPARENT_BLUE_VALUE,
                                       EGL_DONT_CARE,
                                       EGL_CONFIG_CAVEAT,
                                       EGL_DONT_CARE,
                                       EGL_CONFIG_ID,
                                       EGL_DONT_CARE,
                                       EGL_MAX_SWAP_INTERVAL,
                                       EGL_DONT_CARE,
                                       EGL_MIN_SWAP_INTERVAL,
                                       EGL_DONT_CARE,
                                       EGL_NATIVE_RENDERABLE,
                                       EGL_DONT_CARE,
                                       EGL_NATIVE_VISUAL_TYPE,
                                       EGL_DONT_CARE,
                                       EGL_NONE};
    // The off-screen default: 8 bits for each colour channel, alpha, depth and stencil.
    const EGLint pbufferAttributes[] = {EGL_RENDERABLE_TYPE,
                                        renderable,
                                        EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_DEPTH_SIZE,
                                        8,
                                        EGL_STENCIL_SIZE,
                                        8,
                                        EGL_NONE};
    // Only one config is requested, the first in EGL's sorted list of matches.
    EGLConfig config = nullptr;
    EGLint count = 0;
    // A true answer with no config is no config: it must not be used.
    if (egl.ChooseConfig(m_display, m_window ? windowAttributes : pbufferAttributes, &config, 1, &count) != EGL_TRUE ||
        count < 1 || config == nullptr) {
        YQBEAUTY_INFO("some config is wrong");
        return false;
    }
    YQBEAUTY_INFO("all configs is OK");
    m_config = config;
    if (m_window) {
        const EGLint attributes[] = {EGL_NONE};
        m_surface = egl.CreateWindowSurface(m_display, m_config, m_window, attributes);
    } else {
        const EGLint attributes[] = {EGL_WIDTH, m_pbufferWidth, EGL_HEIGHT, m_pbufferHeight, EGL_NONE};
        m_surface = egl.CreatePbufferSurface(m_display, m_config, attributes);
    }
    if (m_surface == EGL_NO_SURFACE) {
        // The error is only logged. The caller gets false with no surface and moves on to the next
        // version or gives up.
        switch (egl.GetError()) {
        case EGL_BAD_ALLOC:
            YQBEAUTY_INFO("Not enough resources available");
            break;
        case EGL_BAD_CONFIG:
            YQBEAUTY_INFO("provided EGLConfig is invalid");
            break;
        case EGL_BAD_PARAMETER:
            YQBEAUTY_INFO("provided EGL_WIDTH and EGL_HEIGHT is invalid");
            break;
        case EGL_BAD_MATCH:
            YQBEAUTY_INFO("Check window and EGLConfig attributes");
            break;
        default:
            break;
        }
        YQBEAUTY_INFO("create egl surface failed");
        return false;
    }
    const std::vector<EGLint> contextAttributes = BEFEffectProgramCache::ContextAttributes(
        m_display, m_clientVersion, egl.QueryString(m_display, EGL_EXTENSIONS), egl.ProgramCacheResizeANGLE);
    m_context = egl.CreateContext(m_display, m_config, EGL_NO_CONTEXT, contextAttributes.data());
    if (m_context == EGL_NO_CONTEXT) {
        if (egl.GetError() == EGL_BAD_CONFIG) {
            YQBEAUTY_INFO("EGL_BAD_CONFIG");
        }
        // The surface is destroyed so a failed attempt leaves none behind. m_config keeps the
        // failed choice until the next attempt replaces it.
        egl.DestroySurface(m_display, m_surface);
        m_surface = EGL_NO_SURFACE;
        return false;
    }
    return true;
}

bool BEFEffectGLContext::makeCurrentContext() {
    // Before creation or after release, no EGL call is made and false is returned.
    if (m_created && Egl().MakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE) {
        return true;
    }
    YQBEAUTY_INFO("MakeCurrent failed");
    return false;
}

bool BEFEffectGLContext::doneCurrentContext() {
    if (m_created && Egl().MakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE) {
        return true;
    }
    YQBEAUTY_INFO("MakeCurrent failed");
    return false;
}

bool BEFEffectGLContext::releaseGLContext() {
    // Without a context, nothing is torn down and false is returned.
    if (!m_created) {
        YQBEAUTY_INFO("u need initGLContext before releaseGLContext");
        return false;
    }
    // The context and surface go before the display they belong to.
    DestroyContextAndSurface();
    ForgetDisplay();
    m_created = false;
    return true;
}

bool BEFEffectGLContext::swapBuffers() {
    if (!m_created) {
        return false;
    }
    // The swap's own result is not checked; true only means that a context exists.
    Egl().SwapBuffers(m_display, m_surface);
    return true;
}

void BEFEffectGLContext::DestroyContextAndSurface() {
    const BEEGLTable &egl = Egl();
    // Each handle is destroyed only if set and is then reset, so a second call makes no EGL calls.
    if (m_context != EGL_NO_CONTEXT) {
        egl.DestroyContext(m_display, m_context);
    }
    if (m_surface != EGL_NO_SURFACE) {
        egl.DestroySurface(m_display, m_surface);
    }
    m_context = EGL_NO_CONTEXT;
    m_surface = EGL_NO_SURFACE;
}

// The display is terminated only by its last user in the process.
void BEFEffectGLContext::ForgetDisplay() {
    if (m_display != EGL_NO_DISPLAY) {
        // The lambda captures the handle by value, because m_display is reset immediately below.
        const EGLDisplay display = m_display;
        BEFEffectGLDisplays::Release(display, [display] { Egl().Terminate(display); });
    }
    m_display = EGL_NO_DISPLAY;
}
