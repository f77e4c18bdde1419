/*
 * Feeds an asynchronous input source from two signals whose emitter passes a pointer to a frame or
 * audio record; each record is checked and handed to the engine on the emitting thread. Create
 * declares and connects both signals on the source's own handler, with the new context as their
 * data, and returns that context to the engine, which passes it to every callback and finally to
 * Destroy. Show outputs the black placeholder only while no picture has been output. OutputFrame
 * and OutputPlaceholder both run under outputMutex and both leave hasPicture set, so the
 * placeholder never follows a real frame. The reported size is that of the last picture output,
 * and 0 before any.
 */
#include "YqRtcStreamInfo.h"

#include "TRTCTypeDef.h"
#include "YqPluginLog.h"

#include <util/platform.h>

#include <memory>

namespace {

constexpr uint32_t kBytesPerPixel = 4;
constexpr const char *kVideoFunc = "YqRtcStreamInfo_t::UpdateVideoData";
constexpr const char *kAudioFunc = "YqRtcStreamInfo_t::UpdateAudioData";

// An 8-byte pointer value under the key; null when missing or stored with
// another size, so nothing is ever read past what the sender stored.
template <typename T> T *PointerParam(calldata_t *cd, const char *key) {
    void *ptr = nullptr;
    if (!calldata_get_data(cd, key, &ptr, sizeof(ptr))) {
        return nullptr;
    }
    return static_cast<T *>(ptr);
}

// The frame's stated size must hold width x height BGRA pixels.
bool FrameSizeValid(const TRTCVideoFrame &record) {
    // Zero and oversized sides are refused before the multiply below.
    if (record.width == 0 || record.height == 0 || record.width > kYqMaxPictureSide ||
        record.height > kYqMaxPictureSide) {
        YQ_PLUGIN_LOG(LOG_ERROR, kVideoFunc, "Video Frame size %ux%u is invalid...", record.width, record.height);
        return false;
    }
    // The product is taken in 64 bits; for example 1280 x 720 needs 3,686,400 bytes, and a longer
    // length is accepted because only the first width x height pixels are read.
    const uint64_t needed = uint64_t(record.width) * record.height * kBytesPerPixel;
    if (record.length < needed) {
        YQ_PLUGIN_LOG(LOG_ERROR, kVideoFunc, "Video Frame Length %u is shorter than %ux%u BGRA...", record.length,
                      record.width, record.height);
        return false;
    }
    return true;
}

} // namespace

// The placeholder holds 1280 x 720 x 4 = 3,686,400 bytes, all zero to start.
YqRtcStreamInfo_t::YqRtcStreamInfo_t(obs_source_t *owner)
    : source(owner), placeholder(size_t(kPlaceholderWidth) * kPlaceholderHeight * kBytesPerPixel, 0) {
    // Opaque black: only the alpha byte of each BGRA pixel is set.
    for (size_t i = kBytesPerPixel - 1; i < placeholder.size(); i += kBytesPerPixel) {
        // The index starts at 3, the alpha byte of the first pixel, and steps one pixel (4 bytes)
        // at a time.
        placeholder[i] = 0xFF;
    }
}

void *YqRtcStreamInfo_t::Create(obs_data_t *settings, obs_source_t *source) {
    // The engine owns the context from here and hands it back to Destroy.
    auto info = std::make_unique<YqRtcStreamInfo_t>(source);
    // The handlers read only the pointer in pVideoData or pAudioData, and pSource is declared but
    // never read.
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    signal_handler_add(handler, "void UpdateVideoData(ptr pSource, ptr pVideoData)");
    signal_handler_add(handler, "void UpdateAudioData(ptr pSource, ptr pAudioData)");
    signal_handler_connect(handler, "UpdateVideoData", &YqRtcStreamInfo_t::UpdateVideoData, info.get());
    signal_handler_connect(handler, "UpdateAudioData", &YqRtcStreamInfo_t::UpdateAudioData, info.get());
    // These defaults give the settings the placeholder size before any frame arrives.
    obs_data_set_default_int(settings, "nSrcWidth", kPlaceholderWidth);
    obs_data_set_default_int(settings, "nSrcHeight", kPlaceholderHeight);
    return info.release();
}

void YqRtcStreamInfo_t::Destroy(void *data) {
    // The context is deleted as the unique_ptr leaves scope; a null pointer deletes nothing.
    std::unique_ptr<YqRtcStreamInfo_t> info(static_cast<YqRtcStreamInfo_t *>(data));
}

uint32_t YqRtcStreamInfo_t::GetWidth(void *data) {
    // The value is read atomically because frames update it on the emitting thread, and it is 0
    // until the first picture.
    return static_cast<YqRtcStreamInfo_t *>(data)->lastWidth;
}

uint32_t YqRtcStreamInfo_t::GetHeight(void *data) {
    return static_cast<YqRtcStreamInfo_t *>(data)->lastHeight;
}

void YqRtcStreamInfo_t::Show(void *data) {
    auto *info = static_cast<YqRtcStreamInfo_t *>(data);
    if (info == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(info->outputMutex);
    // exchange returns the earlier value, so the placeholder goes out only when no picture
    // existed; a Show after a frame, or a second Show, outputs nothing.
    if (!info->hasPicture.exchange(true)) {
        info->OutputPlaceholder();
    }
}

void YqRtcStreamInfo_t::OutputPlaceholder() {
    obs_source_frame2 black = {};
    black.data[0] = placeholder.data();
    // Each row is 1280 x 4 = 5120 bytes, with no padding.
    black.linesize[0] = kPlaceholderWidth * kBytesPerPixel;
    black.width = kPlaceholderWidth;
    black.height = kPlaceholderHeight;
    black.format = VIDEO_FORMAT_BGRA;
    black.range = VIDEO_RANGE_DEFAULT;
    black.flip = false;
    // The placeholder has no timestamp of its own, so the current time stamps it.
    black.timestamp = os_gettime_ns();
    // The size is set before the output, so GetWidth and GetHeight report 1280 x 720 from here on.
    lastWidth = kPlaceholderWidth;
    lastHeight = kPlaceholderHeight;
    obs_source_output_video2(source, &black);
}

void YqRtcStreamInfo_t::UpdateVideoData(void *data, calldata_t *cd) {
    auto *info = static_cast<YqRtcStreamInfo_t *>(data);
    if (info == nullptr) {
        return;
    }
    const TRTCVideoFrame *record = PointerParam<const TRTCVideoFrame>(cd, "pVideoData");
    if (record == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, kVideoFunc, "RTC Video Frame is nullptr...");
        return;
    }
    if (record->data == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, kVideoFunc, "Video Frame data is nullptr...");
        return;
    }
    if (record->length == 0) {
        YQ_PLUGIN_LOG(LOG_ERROR, kVideoFunc, "Vdieo Frame Length is empty...");
        return;
    }
    if (!FrameSizeValid(*record)) {
        return;
    }
    // The size is written back only after the frame has gone out; a refused record leaves the call
    // data untouched.
    info->OutputFrame(*record);
    // The size of the frame just output goes back to the emitter.
    const uint64_t width = record->width;
    const uint64_t height = record->height;
    // Both values are 8-byte unsigned integers, so the emitter must read them with that size.
    calldata_set_data(cd, "nSrcWidth", &width, sizeof(width));
    calldata_set_data(cd, "nSrcHeight", &height, sizeof(height));
}

void YqRtcStreamInfo_t::OutputFrame(const TRTCVideoFrame &record) {
    // The lock orders this frame against Show's placeholder on another thread.
    std::lock_guard<std::mutex> lock(outputMutex);
    frame.data[0] = reinterpret_cast<uint8_t *>(record.data);
    // Rows are taken as tightly packed BGRA; a 1280-wide frame gives 5120 bytes per row.
    frame.linesize[0] = record.width * kBytesPerPixel;
    frame.width = record.width;
    frame.height = record.height;
    frame.format = VIDEO_FORMAT_BGRA;
    frame.range = VIDEO_RANGE_DEFAULT;
    frame.flip = false;
    frame.timestamp = record.timestamp;
    lastWidth = record.width;
    lastHeight = record.height;
    // Setting the flag here stops a later Show from putting black over this frame.
    hasPicture = true;
    // The engine copies the pixels before this returns.
    obs_source_output_video2(source, &frame);
}

// The sender's record is a complete engine audio description; one that
// could not be played (no samples, no format, no layout, no data) is refused.
void YqRtcStreamInfo_t::UpdateAudioData(void *data, calldata_t *cd) {
    auto *info = static_cast<YqRtcStreamInfo_t *>(data);
    if (info == nullptr) {
        return;
    }
    const obs_source_audio *record = PointerParam<const obs_source_audio>(cd, "pAudioData");
    if (record == nullptr || record->data[0] == nullptr || record->frames == 0 || record->samples_per_sec == 0 ||
        record->format == AUDIO_FORMAT_UNKNOWN || record->speakers == SPEAKERS_UNKNOWN) {
        YQ_PLUGIN_LOG(LOG_ERROR, kAudioFunc, "RTC Audio Frame is invalid...");
        return;
    }
    // The description is copied, but its data pointers still point into the sender's buffers.
    info->audio = *record;
    // A zero timestamp is replaced with the current time.
    if (info->audio.timestamp == 0) {
        info->audio.timestamp = os_gettime_ns();
    }
    obs_source_output_audio(info->source, &info->audio);
}
