/*
 * Translates effect type codes into calls on the owned engine and tracks active items by id.
 * Adding or removing an item resends the whole node list through RefreshComposerNodes, and an
 * intensity then goes to one node and key. SetResourceDir must come before Init, which builds the
 * items and hands the model folder to the engine.
 */
#include "ByEffectHandle.h"

#include "ByEffectHandleCodes.h"

#include <vector>

namespace {

// These are the background items: mode 1 activates the first, and modes 0 and 2 remove both.
const int32_t kBlurStrongItem = 0x1a020000;
const int32_t kBlurInItem = 0x1a030000;

} // namespace

ByEffectHandle::ByEffectHandle() : m_engine(std::make_unique<BEEffectHandle>()) {}

ByEffectHandle::~ByEffectHandle() = default;

void ByEffectHandle::SetResourceDir(const char *path) {
    // A null or empty path leaves the previous folders unchanged.
    if (path != nullptr && *path != '\0') {
        m_resourceProvider.SetResourceDir(path);
    }
}

bool ByEffectHandle::Init() {
    m_dataManager.SetResourceProvider(&m_resourceProvider);
    m_dataManager.ClearItems();
    m_dataManager.BuildItems();
    m_engine->SetModelDir(m_resourceProvider.GetModelDir());
    m_engine->Init();
    // Items stay active across Release; the new engine handle starts with no
    // nodes, and an active item is not sent again when next set.
    if (!m_activeItems.empty()) {
        RefreshComposerNodes();
    }
    return true;
}

void ByEffectHandle::Release() {
    m_engine->Release();
}

void ByEffectHandle::SetSize(int width, int height) {
    m_engine->SetSize(width, height);
}

bool ByEffectHandle::Render(const unsigned char *src, unsigned char *dst) {
    return m_engine->Render(src, dst);
}

void ByEffectHandle::SetFilterIntensity(float value) {
    m_engine->SetFilterIntensity(value);
}

void ByEffectHandle::SetLogCallback(int (*callback)(int level, const char *text)) {
    m_engine->SetLogCallback(callback);
}

void ByEffectHandle::SetIntensity(int type, float value) {
    // Code 200 picks a filter package by value: 201 gives the first name in the table, and a value
    // outside 201..210 sends an empty path instead of a folder.
    if (type == 200) {
        const std::string name = ByEffectCodes::FilterOfValue(value);
        m_engine->SetFilter(name.empty() ? std::string() : m_resourceProvider.GetFilterDir() + name);
        return;
    }
    if (type == 400) {
        SetStickerPath(ByEffectCodes::StickerOfValue(value));
        return;
    }
    if (ByEffectCodes::StyleOfCode(type) != -2) {
        SetStyleIntensity(type, value);
        return;
    }
    const int32_t id = ByEffectCodes::ItemOfCode(type);
    if (id != -1) {
        ApplyItemIntensity(id, value, 0);
    }
}

void ByEffectHandle::SetStyleIntensity(int type, float value) {
    const int32_t id = ByEffectCodes::StyleOfCode(type);
    // Switching style drops the previous style item and resends the node list before the new one
    // is applied; for codes 309..320 id is -1, so the old style is removed and nothing is applied.
    if (id != m_currentStyle) {
        RemoveActiveItem(m_currentStyle);
        RefreshComposerNodes();
        m_currentStyle = id;
    }
    if (id != -1) {
        // Codes up to 308 drive the item's first key and codes 321..328 its second; for example,
        // 323 reaches the same item as 303 but with key index 1.
        ApplyItemIntensity(id, value, type <= 308 ? 0 : 1);
    }
}

// Only an item that is not yet active is looked up and added, and only then is the node list
// resent; an id the data manager does not know is ignored.
void ByEffectHandle::ApplyItemIntensity(int32_t id, float value, size_t keyIndex) {
    BEEffectItemPtr item;
    const auto active = m_activeItems.find(id);
    if (active != m_activeItems.end()) {
        item = active->second;
    } else {
        item = m_dataManager.FindItem(id);
        if (!item) {
            return;
        }
        m_activeItems.emplace(id, item);
        RefreshComposerNodes();
    }
    // A key index beyond the item's keys falls back to the first key.
    const std::string &key = item->keys.size() > keyIndex ? item->keys[keyIndex] : item->keys.front();
    m_engine->UpdateComposerNodeIntensity(item->nodePath, key, value);
}

void ByEffectHandle::RefreshComposerNodes() {
    std::vector<std::string> nodes;
    nodes.reserve(m_activeItems.size());
    for (const auto &entry : m_activeItems) {
        nodes.push_back(entry.second->nodePath);
    }
    m_engine->UpdateComposerNodes(nodes);
}

void ByEffectHandle::RemoveActiveItem(int32_t id) {
    m_activeItems.erase(id);
}

void ByEffectHandle::SetStickerPath(const std::string &text) {
    m_engine->SetSticker(m_resourceProvider.GetStickerDir() + text);
}

void ByEffectHandle::ClearSticker() {
    SetStickerPath(std::string());
}

void ByEffectHandle::SetCustomBackground(const std::string &imagePath) {
    m_engine->SetSticker(m_resourceProvider.GetStickerDir() + "stickers/" + "matting_bg");
    m_engine->SetRenderCacheTexture("BCCustomBackground", imagePath);
}

void ByEffectHandle::SetBackground(int mode, const char *path) {
    switch (mode) {
    case 0:
        ClearSticker();
        RemoveActiveItem(kBlurStrongItem);
        RemoveActiveItem(kBlurInItem);
        RefreshComposerNodes();
        break;
    case 1:
        ClearSticker();
        ApplyItemIntensity(kBlurStrongItem, 0.0f, 0);
        break;
    case 2:
        RemoveActiveItem(kBlurStrongItem);
        RemoveActiveItem(kBlurInItem);
        RefreshComposerNodes();
        SetCustomBackground(path ? path : "");
        break;
    default:
        break;
    }
}
