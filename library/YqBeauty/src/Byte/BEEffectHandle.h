#pragma once

// One handle of the effect engine with what it renders in: a GL context,
// two RGBA textures, the framebuffer they are read back through and the
// mutex that orders the engine calls.

#include "BEFEffectGLContext.h"

#include <mutex>
#include <string>
#include <vector>

class BEEffectHandle {
public:
    BEEffectHandle();
    virtual ~BEEffectHandle();
    BEEffectHandle(const BEEffectHandle &) = delete;
    BEEffectHandle &operator=(const BEEffectHandle &) = delete;

    void LoadEGLDLL();
    void SetModelDir(const std::string &path) { m_modelDir = path; }
    void Init();
    // False when the frame was not processed; dst is then left untouched.
    bool Render(const unsigned char *src, unsigned char *dst);
    void Release();
    void SetSize(int width, int height);

    void SetFilter(const std::string &path);
    void SetFilterIntensity(float value);
    void SetSticker(const std::string &path);
    void SetRenderCacheTexture(const std::string &key, const std::string &path);
    void UpdateComposerNodeIntensity(const std::string &nodePath, const std::string &key, float value);
    void UpdateComposerNodes(const std::vector<std::string> &nodePaths);
    void SetLogCallback(int (*callback)(int level, const char *text));

    bool IsInitialised() const { return m_initialised; }

private:
    unsigned CreateTexture();
    bool ReadBack(unsigned char *dst);
    bool UploadFrame(const unsigned char *src);
    void DeleteGlObjects();

    BEFEffectGLContext m_glContext;
    void *m_handle = nullptr;
    // No hidden window on this system: the context uses its 1x1 off-screen
    // surface.
    EGLNativeWindowType m_window = 0;
    std::mutex m_mutex;
    unsigned m_inputTexture = 0;
    unsigned m_outputTexture = 0;
    // The read-back framebuffer, made once with the textures.
    unsigned m_readFramebuffer = 0;
    // The size the textures' storage has; 0 until the first frame.
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    // 0 until set; Init chooses 1280x720 only when nothing was set before.
    int m_width = 0;
    int m_height = 0;
    bool m_initialised = false;
    std::string m_modelDir;
};
