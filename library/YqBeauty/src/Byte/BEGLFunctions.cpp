/*
 * Opens the EGL and GLES libraries with dlopen and fills two process-wide function tables, kept in
 * one static state guarded by a mutex. Each entry is looked up with dlsym first and then through
 * eglGetProcAddress from the EGL table, so Load fills EGL before GLES. SetLibraryName marks the
 * state dirty, so the next Load reopens the libraries and rebuilds both tables. EditEGL changes
 * EGL entries under the same lock. ResolveEGL and ResolveGLES use the same lookup for names the
 * engine asks for.
 */
#include "BEGLFunctions.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// dirty starts true so the first Load opens the libraries; modules holds the dlopen handles
// indexed by kEGL and kGLES.
struct Loaded {
    std::mutex mutex;
    std::string names[2] = {"libEGL.so.1", "libGLESv2.so.2"};
    bool dirty = true;
    void *modules[2] = {nullptr, nullptr};
    BEEGLTable egl;
    BEGLESTable gles;
};

Loaded &State() {
    static Loaded state;
    return state;
}

// A library that did not load gives null for every name; a name dlsym misses, such as an extension
// entry point, is tried through eglGetProcAddress when that was found.
void *Lookup(void *module, PFNEGLGETPROCADDRESSPROC getProcAddress, const char *name) {
    if (module == nullptr || name == nullptr) {
        return nullptr;
    }
    void *address = dlsym(module, name);
    if (address == nullptr && getProcAddress != nullptr) {
        address = reinterpret_cast<void *>(getProcAddress(name));
    }
    return address;
}

template <class T> void Fill(T &slot, void *module, PFNEGLGETPROCADDRESSPROC getProcAddress, const char *name) {
    slot = reinterpret_cast<T>(Lookup(module, getProcAddress, name));
}

void FillEGL(BEEGLTable &t, void *m) {
    // eglGetProcAddress is looked up with no fallback; every later EGL entry, and every GLES entry
    // in FillGLES, falls back on it.
    Fill(t.GetProcAddress, m, nullptr, "eglGetProcAddress");
    const auto gpa = t.GetProcAddress;
    Fill(t.GetDisplay, m, gpa, "eglGetDisplay");
    Fill(t.GetPlatformDisplayEXT, m, gpa, "eglGetPlatformDisplayEXT");
    Fill(t.Initialize, m, gpa, "eglInitialize");
    Fill(t.Terminate, m, gpa, "eglTerminate");
    Fill(t.ChooseConfig, m, gpa, "eglChooseConfig");
    Fill(t.CreateWindowSurface, m, gpa, "eglCreateWindowSurface");
    Fill(t.CreatePbufferSurface, m, gpa, "eglCreatePbufferSurface");
    Fill(t.DestroySurface, m, gpa, "eglDestroySurface");
    Fill(t.CreateContext, m, gpa, "eglCreateContext");
    Fill(t.DestroyContext, m, gpa, "eglDestroyContext");
    Fill(t.MakeCurrent, m, gpa, "eglMakeCurrent");
    Fill(t.SwapBuffers, m, gpa, "eglSwapBuffers");
    Fill(t.GetError, m, gpa, "eglGetError");
    Fill(t.QueryString, m, gpa, "eglQueryString");
    Fill(t.ProgramCacheResizeANGLE, m, gpa, "eglProgramCacheResizeANGLE");
}

void FillGLES(BEGLESTable &t, void *m, PFNEGLGETPROCADDRESSPROC gpa) {
    Fill(t.GenTextures, m, gpa, "glGenTextures");
    Fill(t.DeleteTextures, m, gpa, "glDeleteTextures");
    Fill(t.BindTexture, m, gpa, "glBindTexture");
    Fill(t.TexParameteri, m, gpa, "glTexParameteri");
    Fill(t.TexImage2D, m, gpa, "glTexImage2D");
    Fill(t.TexSubImage2D, m, gpa, "glTexSubImage2D");
    Fill(t.PixelStorei, m, gpa, "glPixelStorei");
    Fill(t.GenFramebuffers, m, gpa, "glGenFramebuffers");
    Fill(t.DeleteFramebuffers, m, gpa, "glDeleteFramebuffers");
    Fill(t.BindFramebuffer, m, gpa, "glBindFramebuffer");
    Fill(t.FramebufferTexture2D, m, gpa, "glFramebufferTexture2D");
    Fill(t.Viewport, m, gpa, "glViewport");
    Fill(t.ReadPixels, m, gpa, "glReadPixels");
    Fill(t.GetIntegerv, m, gpa, "glGetIntegerv");
}

} // namespace

namespace BEGLFunctions {

// Loaded once and kept: engines on other threads read the tables while a new
// engine is constructed, so they are only replaced when the names change.
void Load() {
    Loaded &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.dirty) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        s.modules[i] = dlopen(s.names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // Both tables are reset before filling, so an entry a newly named library lacks becomes null
    // instead of keeping the previous library's address.
    s.egl = BEEGLTable();
    s.gles = BEGLESTable();
    FillEGL(s.egl, s.modules[kEGL]);
    FillGLES(s.gles, s.modules[kGLES], s.egl.GetProcAddress);
    s.dirty = false;
}

const BEEGLTable &EGL() {
    return State().egl;
}

const BEGLESTable &GLES() {
    return State().gles;
}

void *ResolveEGL(const char *name) {
    Loaded &s = State();
    return Lookup(s.modules[kEGL], s.egl.GetProcAddress, name);
}

void *ResolveGLES(const char *name) {
    Loaded &s = State();
    return Lookup(s.modules[kGLES], s.egl.GetProcAddress, name);
}

void SetLibraryName(Library library, const std::string &name) {
    Loaded &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.names[library] = name;
    s.dirty = true;
}

void EditEGL(const std::function<void(BEEGLTable &)> &edit) {
    Loaded &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    edit(s.egl);
}

} // namespace BEGLFunctions
