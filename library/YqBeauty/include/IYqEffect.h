#pragma once

// The beauty library's exported surface: a factory and two interfaces that
// callers reach only through virtual calls. The slot order of both
// interfaces is fixed; operations are never moved.

#if defined(YQBEAUTY_LIBRARY)
#define YQBEAUTY_API __attribute__((visibility("default")))
#else
#define YQBEAUTY_API
#endif

namespace YqEffect {

// One effect pipeline: RGBA frames (width x height x 4 bytes, rows packed)
// in, processed RGBA frames out.
class YQBEAUTY_API IYqEffectHandle {
public:
    virtual ~IYqEffectHandle() = default;
    // The folder holding "resource/", with its trailing separator.
    virtual void SetResourceDir(const char *path) = 0;
    virtual bool Init() = 0;
    virtual void Release() = 0;
    virtual void SetSize(int width, int height) = 0;
    // False when the frame could not be processed; dst is then not written.
    virtual bool Render(const unsigned char *src, unsigned char *dst) = 0;
    virtual void SetIntensity(int type, float value) = 0;
    virtual void SetFilterIntensity(float value) = 0;
    // 0 off, 1 blurred background, 2 the image at path.
    virtual void SetBackground(int mode, const char *path) = 0;
    virtual void SetLogCallback(int (*callback)(int level, const char *text)) { (void)callback; }

    IYqEffectHandle(const IYqEffectHandle &) = default;
    IYqEffectHandle &operator=(const IYqEffectHandle &) = default;

protected:
    IYqEffectHandle() = default;
};

// Makes and destroys effect handles; holds no state.
class YQBEAUTY_API IYqEffectManager {
public:
    virtual ~IYqEffectManager() = default;
    // Type 1: a new effect handle; any other type: null.
    virtual IYqEffectHandle *CreateEffectHandle(int type) = 0;
    // Deletes the handle (call Release first); null is ignored.
    virtual void DestroyEffectHandle(IYqEffectHandle *handle) = 0;

    IYqEffectManager(const IYqEffectManager &) = default;
    IYqEffectManager &operator=(const IYqEffectManager &) = default;

protected:
    IYqEffectManager() = default;
};

} // namespace YqEffect

// The library's one plain entry point, looked up by name: a new manager that
// the caller deletes through the interface.
extern "C" YQBEAUTY_API YqEffect::IYqEffectManager *YqEffectManagerFactory();
using YqEffectManagerFactoryFunc = YqEffect::IYqEffectManager *(*)();
