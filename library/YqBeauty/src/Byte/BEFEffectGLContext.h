#pragma once

// The EGL display, surface and context one effect engine renders in. Made
// current only for the duration of an engine operation.

#include "BEGLFunctions.h"

class BEFEffectGLContext {
public:
    BEFEffectGLContext() = default;
    BEFEffectGLContext(const BEFEffectGLContext &) = delete;
    BEFEffectGLContext &operator=(const BEFEffectGLContext &) = delete;

    // Stores the native window (0: none, an off-screen 1x1 surface is used)
    // and runs initGLContext.
    bool SetWindow(EGLNativeWindowType window);
    bool initGLContext();
    bool createGLESContext(int version);
    bool makeCurrentContext();
    bool doneCurrentContext();
    bool releaseGLContext();
    bool swapBuffers();

    bool IsCreated() const { return m_created; }
    int ClientVersion() const { return m_clientVersion; }

private:
    bool OpenDisplay();
    bool InitializeFallbackDisplay();
    void ForgetDisplay();
    void DestroyContextAndSurface();

    bool m_created = false;
    int m_clientVersion = 0;
    EGLConfig m_config = nullptr;
    EGLSurface m_surface = EGL_NO_SURFACE;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLNativeWindowType m_window = 0;
    const int m_pbufferWidth = 1;
    const int m_pbufferHeight = 1;
};
