#pragma once

#include <obs-module.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct TRTCVideoFrame; // the RTC engine's frame record
// One RTC stream source: its picture is pushed in by the "UpdateVideoData"
// signal on the stream's render thread; until the first picture a shown
// source displays an opaque black 1280 x 720 placeholder.
struct YqRtcStreamInfo_t {
    static constexpr uint32_t kPlaceholderWidth = 1280;
    static constexpr uint32_t kPlaceholderHeight = 720;

    explicit YqRtcStreamInfo_t(obs_source_t *owner);

    // Source callbacks.
    static void *Create(obs_data_t *settings, obs_source_t *source);
    static void Destroy(void *data);
    static void Show(void *data);
    static uint32_t GetWidth(void *data);
    static uint32_t GetHeight(void *data);

    // Signal handlers (emitting thread).
    static void UpdateVideoData(void *data, calldata_t *cd);
    static void UpdateAudioData(void *data, calldata_t *cd);

    obs_source_t *source; // not counted: the source owns us
    // Reused for every frame; one stream feeds one source, so frames never
    // overlap. The placeholder uses a description of its own.
    obs_source_frame2 frame{};
    obs_source_audio audio{};
    std::atomic<uint32_t> lastWidth{0};
    std::atomic<uint32_t> lastHeight{0};
    // Set by the first frame or the placeholder, whichever comes first.
    std::atomic<bool> hasPicture{false};
    std::vector<uint8_t> placeholder;
    // Orders the placeholder against the frames: without it a first frame
    // output while the placeholder is being copied would be covered by black.
    std::mutex outputMutex;

private:
    void OutputPlaceholder();
    void OutputFrame(const TRTCVideoFrame &record);
};
