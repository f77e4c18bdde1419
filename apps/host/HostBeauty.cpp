/*
 * Runs the beauty library once at host start-up. Start sets it up, builds one RGBA test-pattern
 * frame, processes it twice so that the new effect intensities apply, and prints the centre pixel
 * before and after. Stop uninitialises only when Setup succeeded.
 */
#include "HostBeauty.h"

#include "HostStep.h"
#include "RtcEngineControl.h"
#include "YqBeautyHelper.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int kWidth = 320;
const int kHeight = 180;

void PrintPixel(const char *name, const std::vector<uint8_t> &frame) {
    // This is the byte offset of the centre pixel in a frame with 4 bytes per pixel: row 90,
    // column 160, so (90 × 320 + 160) × 4 = 115840.
    const uint8_t *p = &frame[(static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 4];
    std::printf("[step] %s: centre pixel %u,%u,%u,%u\n", name, p[0], p[1], p[2], p[3]);
}

} // namespace

void HostBeauty::Start() {
    YqBeautyHelper *helper = YqBeautyHelper::getInstance();
    m_started = helper->Setup();
    HostStep::Print("BeautySetup", m_started ? "yes" : "no");
    std::vector<uint8_t> source(RtcEngineFrameSize(TRTCVideoPixelFormat_RGBA32, kWidth, kHeight));
    RtcEngineFillTestPattern(TRTCVideoPixelFormat_RGBA32, kWidth, kHeight, 0, 1, source.data());
    std::vector<uint8_t> processed(source.size());
    // The first frame starts the engine with the stored choices; the
    // effects asked for here apply from the next one.
    helper->ProcVideoData(kWidth, kHeight, source.data(), processed.data());
    helper->ChangeEffectIntensity(101, 80);
    helper->ChangeEffectIntensity(102, 40);
    // Only this second pass is reported, because it is the first one made with the new
    // intensities.
    const bool ok = helper->ProcVideoData(kWidth, kHeight, source.data(), processed.data());
    HostStep::Print("BeautyFrame", ok ? "yes" : "no");
    PrintPixel("BeautyFrameSource", source);
    PrintPixel("BeautyFrameProcessed", processed);
    std::fflush(stdout);
}

void HostBeauty::Stop() {
    if (!m_started) {
        return;
    }
    YqBeautyHelper::getInstance()->Uninit();
    m_started = false;
    HostStep::Print("BeautyUninit", "done");
}
