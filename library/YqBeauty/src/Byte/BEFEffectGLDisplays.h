#pragma once

// Every engine gets the same EGLDisplay for the same platform, and
// eglTerminate ends every context on it: displays are counted per process
// and only the last user terminates one.

#include <EGL/egl.h>

#include <functional>

namespace BEFEffectGLDisplays {

// Counts a user; call before eglInitialize, so that a release on another
// thread cannot terminate the display in between.
void Acquire(EGLDisplay display);
// Drops a user; the last one runs terminate (under the lock, so no other
// engine initialises the display meanwhile). True when it ran.
bool Release(EGLDisplay display, const std::function<void()> &terminate);

} // namespace BEFEffectGLDisplays
