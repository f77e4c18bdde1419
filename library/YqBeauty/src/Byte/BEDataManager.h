#pragma once

// The registry of effect items, by id, built from a fixed table.

#include "BEEffectItem.h"

#include <map>
#include <string>
#include <vector>

class BEResourceProvider;

class BEDataManager {
public:
    void SetResourceProvider(const BEResourceProvider *provider) { m_provider = provider; }
    void ClearItems() { m_items.clear(); }
    // Registers the whole table; without a provider nothing.
    void BuildItems();
    // The first registration of an id wins.
    void AddItem(int32_t id, const std::string &nodePath, const std::vector<std::string> &keys);
    BEEffectItemPtr FindItem(int32_t id) const;
    size_t ItemCount() const { return m_items.size(); }

private:
    void InitBeautyFaceModel();
    void InitReshape();
    void InitBody();
    void InitMakeupGroups();
    void InitPalette();
    void InitBackground();

    std::map<int32_t, BEEffectItemPtr> m_items;
    const BEResourceProvider *m_provider = nullptr;
};
