#pragma once

#include <string>
#include <vector>

#include "TRTCTypeDef.h"

// The screens and windows that can be shared, with BGRA thumbnails and icons
// of the asked sizes; deletes itself on release.
class ScreenCaptureSourceListImpl : public ITRTCScreenCaptureSourceList {
public:
    ScreenCaptureSourceListImpl(const TRTCSize &thumbSize, const TRTCSize &iconSize);

    uint32_t getCount() override { return static_cast<uint32_t>(m_sources.size()); }
    TRTCScreenCaptureSourceInfo getSourceInfo(uint32_t index) override;
    void release() override;

private:
    struct Source {
        TRTCScreenCaptureSourceType type;
        std::string name;
        bool mainScreen;
        std::vector<char> thumb;
        std::vector<char> icon;
    };

    ~ScreenCaptureSourceListImpl() override = default;

    TRTCSize m_thumbSize;
    TRTCSize m_iconSize;
    std::vector<Source> m_sources;
};
