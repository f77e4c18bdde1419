// The effect engine's faster routes (the pass without the unused blur, the
// tiled compute blur) against its defining fragment program: the same frame
// through both must come back byte for byte the same, over a table of
// strengths and of frame sizes, including sizes the compute route declines.
#include "BeautyTestSupport.h"
#include "ByEffectHandle.h"
#include "EffectSdkControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Every byte independent of its neighbours, so every blur weight shows.
std::vector<uint8_t> NoiseFrame(int width, int height, uint32_t seed) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (uint8_t &byte : frame) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return frame;
}

struct Strengths {
    float smooth;
    float whiten;
    float tint; // < 0: no filter
};

class EffectPassExactTest : public ::testing::Test {
protected:
    void SetUp() override {
        EffectSdkControl::Reset();
        m_handle = std::make_unique<ByEffectHandle>();
        m_handle->SetResourceDir(ProgramFolder().c_str());
        ASSERT_TRUE(m_handle->Init());
    }
    void TearDown() override {
        EffectSdkControl::UseReferencePass(false);
        m_handle->Release();
    }

    void Apply(const Strengths &s) {
        m_handle->SetIntensity(101, s.smooth);
        m_handle->SetIntensity(102, s.whiten);
        m_handle->SetIntensity(200, s.tint < 0.0f ? 0.0f : 205.0f);
        m_handle->SetFilterIntensity(s.tint < 0.0f ? 0.0f : s.tint);
    }

    std::vector<uint8_t> Render(const std::vector<uint8_t> &src, bool reference) {
        EffectSdkControl::UseReferencePass(reference);
        std::vector<uint8_t> dst(src.size(), 0xA5);
        EXPECT_TRUE(m_handle->Render(src.data(), dst.data()));
        return dst;
    }

    std::unique_ptr<ByEffectHandle> m_handle;
};

TEST_F(EffectPassExactTest, FastRoutesGiveTheDefiningProgramsBytes) {
    const Strengths strengths[] = {
        {0.0f, 0.0f, -1.0f},  {0.0f, 0.4f, -1.0f}, {0.0f, 0.3f, 0.7f},  {0.01f, 0.0f, -1.0f},  {0.6f, 0.4f, -1.0f},
        {0.37f, 0.13f, 0.5f}, {1.0f, 1.0f, 1.0f},  {0.8f, 0.0f, -1.0f}, {0.55f, 0.71f, 0.29f},
    };
    struct Size {
        int width;
        int height;
    };
    // Tile-sized and odd heights, widths the tiles fill and ones they do not.
    const Size sizes[] = {{1280, 720}, {64, 48}, {8, 3}, {4, 1}, {1, 1}, {30, 17}, {36, 5}, {720, 1280}};
    uint32_t seed = 7;
    for (const Size &size : sizes) {
        m_handle->SetSize(size.width, size.height);
        const auto src = NoiseFrame(size.width, size.height, ++seed);
        for (const Strengths &s : strengths) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " smooth " +
                         std::to_string(s.smooth) + " whiten " + std::to_string(s.whiten) + " tint " +
                         std::to_string(s.tint));
            Apply(s);
            const auto reference = Render(src, true);
            const auto fast = Render(src, false);
            ASSERT_EQ(fast.size(), reference.size());
            size_t differing = 0;
            for (size_t i = 0; i < fast.size(); ++i) {
                differing += fast[i] != reference[i];
            }
            EXPECT_EQ(differing, 0u);
        }
    }
}

// Frames of one size after another, strengths changing between them: the
// kept buffer and programs carry nothing of the last frame into the next.
TEST_F(EffectPassExactTest, SuccessiveFramesAndSizeChangesStayExact) {
    struct Step {
        int width;
        int height;
        float smooth;
    };
    const Step steps[] = {{1920, 1080, 0.6f}, {1920, 1080, 0.2f}, {640, 360, 0.9f},
                          {640, 360, 0.0f},   {1920, 1080, 0.6f}, {32, 32, 0.5f}};
    uint32_t seed = 99;
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height) + " smooth " +
                     std::to_string(step.smooth));
        m_handle->SetSize(step.width, step.height);
        Apply({step.smooth, 0.4f, -1.0f});
        const auto src = NoiseFrame(step.width, step.height, ++seed);
        const auto fast = Render(src, false);
        const auto reference = Render(src, true);
        EXPECT_TRUE(fast == reference);
    }
}

} // namespace
