/*
 * Owns the data manager, the resource provider and the engine handle for one effect, and
 * implements the public effect interface on top of them. m_activeItems maps item id to item and is
 * the only source of the composer node list. m_currentStyle holds the style item in use, or -1 for
 * none. DataManager and Engine expose these members without handing over ownership.
 */
#pragma once

// The effect handle: turns effect type codes into engine calls and keeps the
// active items and the composer node list that follows from them.

#include "BEDataManager.h"
#include "BEEffectHandle.h"
#include "BEResourceProvider.h"
#include "IYqEffect.h"

#include <map>
#include <memory>

class ByEffectHandle : public YqEffect::IYqEffectHandle {
public:
    ByEffectHandle();
    ~ByEffectHandle() override;

    void SetResourceDir(const char *path) override;
    bool Init() override;
    void Release() override;
    void SetSize(int width, int height) override;
    bool Render(const unsigned char *src, unsigned char *dst) override;
    void SetIntensity(int type, float value) override;
    void SetFilterIntensity(float value) override;
    void SetBackground(int mode, const char *path) override;
    void SetLogCallback(int (*callback)(int level, const char *text)) override;

    const BEDataManager &DataManager() const { return m_dataManager; }
    BEEffectHandle &Engine() { return *m_engine; }

private:
    void ApplyItemIntensity(int32_t id, float value, size_t keyIndex);
    void RefreshComposerNodes();
    void RemoveActiveItem(int32_t id);
    void SetStickerPath(const std::string &text);
    void ClearSticker();
    void SetCustomBackground(const std::string &imagePath);
    void SetStyleIntensity(int type, float value);

    BEDataManager m_dataManager;
    BEResourceProvider m_resourceProvider;
    std::unique_ptr<BEEffectHandle> m_engine;
    // Ordered by id, so RefreshComposerNodes sends node paths in ascending id order.
    std::map<int32_t, BEEffectItemPtr> m_activeItems;
    int32_t m_currentStyle = -1;
};
