#pragma once

// The EGL and GLES entry points of the effect engines, loaded at run time
// from the system's libraries. Process-wide, shared by every engine, never
// unloaded.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <functional>
#include <string>

// eglProgramCacheResizeANGLE, an extension entry point (null elsewhere).
using BEProgramCacheResizeProc = EGLint (*)(EGLDisplay display, EGLint limit, EGLenum mode);

struct BEEGLTable {
    PFNEGLGETPROCADDRESSPROC GetProcAddress = nullptr;
    PFNEGLGETDISPLAYPROC GetDisplay = nullptr;
    PFNEGLGETPLATFORMDISPLAYEXTPROC GetPlatformDisplayEXT = nullptr;
    PFNEGLINITIALIZEPROC Initialize = nullptr;
    PFNEGLTERMINATEPROC Terminate = nullptr;
    PFNEGLCHOOSECONFIGPROC ChooseConfig = nullptr;
    PFNEGLCREATEWINDOWSURFACEPROC CreateWindowSurface = nullptr;
    PFNEGLCREATEPBUFFERSURFACEPROC CreatePbufferSurface = nullptr;
    PFNEGLDESTROYSURFACEPROC DestroySurface = nullptr;
    PFNEGLCREATECONTEXTPROC CreateContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC DestroyContext = nullptr;
    PFNEGLMAKECURRENTPROC MakeCurrent = nullptr;
    PFNEGLSWAPBUFFERSPROC SwapBuffers = nullptr;
    PFNEGLGETERRORPROC GetError = nullptr;
    PFNEGLQUERYSTRINGPROC QueryString = nullptr;
    BEProgramCacheResizeProc ProgramCacheResizeANGLE = nullptr;
};

struct BEGLESTable {
    PFNGLGENTEXTURESPROC GenTextures = nullptr;
    PFNGLDELETETEXTURESPROC DeleteTextures = nullptr;
    PFNGLBINDTEXTUREPROC BindTexture = nullptr;
    PFNGLTEXPARAMETERIPROC TexParameteri = nullptr;
    PFNGLTEXIMAGE2DPROC TexImage2D = nullptr;
    PFNGLTEXSUBIMAGE2DPROC TexSubImage2D = nullptr;
    PFNGLPIXELSTOREIPROC PixelStorei = nullptr;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
    PFNGLVIEWPORTPROC Viewport = nullptr;
    PFNGLREADPIXELSPROC ReadPixels = nullptr;
    PFNGLGETINTEGERVPROC GetIntegerv = nullptr;
};

namespace BEGLFunctions {

// Library names by slot: 0 EGL ("libEGL.so.1"), 1 GLES ("libGLESv2.so.2").
enum Library { kEGL = 0, kGLES = 1 };

// Loads both libraries (once; again after SetLibraryName) and fills the
// tables; entries of a library that did not load stay null. Never fails.
void Load();
const BEEGLTable &EGL();
const BEGLESTable &GLES();
// The resolvers handed to the effect engine: the address of a named entry
// point in its library, or null.
void *ResolveEGL(const char *name);
void *ResolveGLES(const char *name);

// Test seam: the file name tried for a library slot by the next Load.
void SetLibraryName(Library library, const std::string &name);
// Test seam: changes entries of the loaded EGL table (to wrap them); the
// caller puts the saved table back.
void EditEGL(const std::function<void(BEEGLTable &)> &edit);

} // namespace BEGLFunctions
