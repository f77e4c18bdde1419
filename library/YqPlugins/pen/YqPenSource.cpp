#include "YqPenSource.h"

#include "YqPluginLog.h"

#include <util/platform.h>

#include <memory>

namespace {

// An 8-byte value under the key; the fallback when missing or stored with
// another size.
template <typename T> T Param(calldata_t *cd, const char *key, T fallback) {
    T value = fallback;
    if (!calldata_get_data(cd, key, &value, sizeof(value))) {
        return fallback;
    }
    return value;
}

bool SideValid(int64_t side) {
    return side > 0 && side <= kYqMaxPictureSide;
}

} // namespace

YqPenSource::YqPenSource(obs_source_t *source) : m_source(source) {}

void *YqPenSource::Create(obs_data_t *, obs_source_t *source) {
    // The engine owns the context from here and hands it back to Destroy.
    auto pen = std::make_unique<YqPenSource>(source);
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    signal_handler_add(handler, "void UpdateData(ptr pSource, ptr pImgData)");
    signal_handler_connect(handler, "UpdateData", &YqPenSource::UpdateData, pen.get());
    return pen.release();
}

void YqPenSource::Destroy(void *data) {
    delete static_cast<YqPenSource *>(data);
}

// Pictures are drawn at the size each one comes with.
void YqPenSource::Update(void *, obs_data_t *) {}

void YqPenSource::GetDefaults(obs_data_t *settings) {
    obs_data_set_default_int(settings, "pixelWidth", 1920);
    obs_data_set_default_int(settings, "pixelHeight", 1080);
}

void YqPenSource::UpdateData(void *data, calldata_t *cd) {
    auto *pen = static_cast<YqPenSource *>(data);
    if (pen == nullptr) {
        return;
    }
    auto *pixels = Param<uint8_t *>(cd, "pImgData", nullptr);
    const int64_t width = Param<int64_t>(cd, "nWidth", 0);
    const int64_t height = Param<int64_t>(cd, "nHeight", 0);
    // No picture, an empty one or a size no picture has: nothing is read.
    if (pixels == nullptr || !SideValid(width) || !SideValid(height)) {
        return;
    }
    pen->Output(pixels, uint32_t(width), uint32_t(height));
}

void YqPenSource::Output(uint8_t *pixels, uint32_t width, uint32_t height) {
    m_frame.data[0] = pixels;
    m_frame.linesize[0] = width * 4;
    m_frame.width = width;
    m_frame.height = height;
    m_frame.format = VIDEO_FORMAT_BGRA;
    m_frame.full_range = false;
    m_frame.flip = false;
    m_frame.prev_frame = false;
    // The engine's clock at hand-over: pictures are shown as they come.
    m_frame.timestamp = os_gettime_ns();
    // The engine copies the pixels before this returns.
    obs_source_output_video(m_source, &m_frame);
}
