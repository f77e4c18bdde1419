/*
 * Builds a fixed list of two capture sources, a main screen and a window, each with a generated
 * BGRA thumbnail and the window also with an icon. getSourceInfo hands out pointers into the
 * list's own name strings and pixel vectors. That information stays valid only until release
 * deletes the list.
 */
#include "ScreenCaptureSourceListImpl.h"

#include <algorithm>

#include "TestPattern.h"

namespace {

// A negative width or height counts as 0, which gives an empty picture.
std::vector<char> Picture(const TRTCSize &size, uint32_t seed) {
    const int width = std::max(size.width, 0);
    const int height = std::max(size.height, 0);
    std::vector<char> pixels(TestPattern::FrameSize(TRTCVideoPixelFormat_BGRA32, width, height));
    TestPattern::Fill(TRTCVideoPixelFormat_BGRA32, width, height, 0, seed, reinterpret_cast<uint8_t *>(pixels.data()));
    return pixels;
}

// An empty picture, such as the screen's missing icon, leaves the buffer at its defaults.
TRTCImageBuffer Buffer(const std::vector<char> &pixels, const TRTCSize &size) {
    TRTCImageBuffer buffer;
    if (!pixels.empty()) {
        buffer.buffer = pixels.data();
        buffer.length = static_cast<uint32_t>(pixels.size());
        buffer.width = static_cast<uint32_t>(size.width);
        buffer.height = static_cast<uint32_t>(size.height);
    }
    return buffer;
}

} // namespace

ScreenCaptureSourceListImpl::ScreenCaptureSourceListImpl(const TRTCSize &thumbSize, const TRTCSize &iconSize)
    : m_thumbSize(thumbSize), m_iconSize(iconSize) {
    m_sources.push_back({TRTCScreenCaptureSourceTypeScreen, "Screen 1", true, Picture(thumbSize, 10), {}});
    m_sources.push_back(
        {TRTCScreenCaptureSourceTypeWindow, "Course Slides", false, Picture(thumbSize, 11), Picture(iconSize, 12)});
}

TRTCScreenCaptureSourceInfo ScreenCaptureSourceListImpl::getSourceInfo(uint32_t index) {
    TRTCScreenCaptureSourceInfo info;
    // An index past the end returns a default-built info.
    if (index >= m_sources.size()) {
        return info;
    }
    const Source &source = m_sources[index];
    info.type = source.type;
    // A stable, non-null handle per source.
    info.sourceId = reinterpret_cast<TXView>(static_cast<uintptr_t>(0x1000 + index));
    // Points into the stored string, so it lives as long as this list.
    info.sourceName = source.name.c_str();
    info.thumbBGRA = Buffer(source.thumb, m_thumbSize);
    info.iconBGRA = Buffer(source.icon, m_iconSize);
    info.isMainScreen = source.mainScreen;
    return info;
}

void ScreenCaptureSourceListImpl::release() {
    delete this;
}
