#pragma once

// The engine with the RTC stream plug-in and one stream source of 1920 x 1080
// frames on the canvas, shared by the benchmarks that push frames into it.

#include "EngineBench.h"
#include "YqRtcFrameSizes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stream_bench {

using engine_bench::kHeight;
using engine_bench::kWidth;

class StreamBench {
public:
    // configName: the engine's folder under the temporary folder. With
    // frameSizeKnown the source's settings already hold the frames' size.
    StreamBench(const std::string &configName, const char *sourceName, bool frameSizeKnown)
        : m_pixels(size_t(kWidth) * kHeight * 4, 0x80) {
        if (!engine_bench::StartEngine(m_helper, configName, "YqRtcStream")) {
            return;
        }
        m_source = obs_source_create("yqrtc_stream_source", sourceName, nullptr, nullptr);
        if (m_source != nullptr && frameSizeKnown) {
            YqRtcFrameSizes::Instance().Store(sourceName, {kWidth, kHeight});
        }
        obs_set_output_source(0, m_source);
        m_ready = m_source != nullptr;
    }

    ~StreamBench() {
        for (size_t i = 0; i < m_extra.size(); ++i) {
            obs_set_output_source(uint32_t(i + 1), nullptr);
            obs_source_release(m_extra[i]);
        }
        obs_set_output_source(0, nullptr);
        obs_source_release(m_source);
        m_helper.ShutDown();
    }

    StreamBench(const StreamBench &) = delete;
    StreamBench &operator=(const StreamBench &) = delete;

    bool Ready() const { return m_ready; }
    obs_source_t *Source() const { return m_source; }
    std::vector<uint8_t> &Pixels() { return m_pixels; }

    // One more stream source on the canvas, on the next output channel; with
    // its frames' size already known. Null when the engine is not ready.
    obs_source_t *AddSource(const char *name, uint32_t width, uint32_t height) {
        if (!m_ready) {
            return nullptr;
        }
        obs_source_t *source = obs_source_create("yqrtc_stream_source", name, nullptr, nullptr);
        if (source == nullptr) {
            return nullptr;
        }
        YqRtcFrameSizes::Instance().Store(name, {width, height});
        m_extra.push_back(source);
        obs_set_output_source(uint32_t(m_extra.size()), source);
        return source;
    }

private:
    YqObsHelperImpl m_helper;
    std::vector<uint8_t> m_pixels;
    obs_source_t *m_source = nullptr;
    std::vector<obs_source_t *> m_extra;
    bool m_ready = false;
};

} // namespace stream_bench
