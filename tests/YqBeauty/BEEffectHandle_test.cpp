// The effect engine on a real surfaceless EGL context with our effect
// engine's GL pass: results, sizes, failures and the life cycle.
#include "BeautyTestSupport.h"
#include "ByEffectHandle.h"
#include "EffectSdkControl.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Destination buffers are filled with this byte, so any byte still equal to it was not written by
// Render.
const uint8_t kUnwritten = 0xA5;

// Each test resets EffectSdkControl and gets a fresh handle on the program folder; TearDown
// releases it again even when the test already did.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        EffectSdkControl::Reset();
        m_handle = std::make_unique<ByEffectHandle>();
        m_handle->SetResourceDir(ProgramFolder().c_str());
    }
    void TearDown() override { m_handle->Release(); }

    // Renders src at the given size into a buffer with guard bytes past the
    // frame; checks the guard is intact.
    bool RenderGuarded(const std::vector<uint8_t> &src, std::vector<uint8_t> &dst, size_t frameBytes) {
        // 64 guard bytes past the frame catch any write beyond frameBytes.
        std::vector<uint8_t> buffer(frameBytes + 64, kUnwritten);
        const bool ok = m_handle->Render(src.data(), buffer.data());
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(frameBytes), buffer.end(), [](uint8_t b) {
            return b == kUnwritten;
        })) << "written past the frame";
        dst.assign(buffer.begin(), buffer.begin() + static_cast<long>(frameBytes));
        return ok;
    }

    std::unique_ptr<ByEffectHandle> m_handle;
};

TEST_F(EngineTest, RenderBeforeInitAndAfterReleaseFailsAndLeavesDestinationAlone) {
    LogCapture log;
    const auto src = FlatFrame(1280, 720, 10, 20, 30);
    std::vector<uint8_t> dst(src.size(), kUnwritten);
    EXPECT_FALSE(m_handle->Render(src.data(), dst.data()));
    // Without Init there is no current context, so Render fails at MakeCurrent.
    EXPECT_TRUE(log.Contains("[YqBeauty] MakeCurrent failed"));

    ASSERT_TRUE(m_handle->Init());
    EXPECT_TRUE(m_handle->Render(src.data(), dst.data()));
    m_handle->Release();
    std::fill(dst.begin(), dst.end(), kUnwritten);
    EXPECT_FALSE(m_handle->Render(src.data(), dst.data()));
    // A released handle must fail without touching the destination.
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == kUnwritten; }));
    m_handle->Release();
    // Each Release logs once, including the second call on an already released handle.
    EXPECT_EQ(log.Count("beauty effect handle release!"), 2u);
}

// With no intensity set, Render must return the input byte for byte, so any row reordering or
// padding shows as a mismatch.
TEST_F(EngineTest, NoActiveNodeCopiesExactlyRowForRow) {
    m_handle->SetSize(320, 240);
    ASSERT_TRUE(m_handle->Init());
    const auto src = PatternFrame(320, 240);
    std::vector<uint8_t> dst;
    ASSERT_TRUE(RenderGuarded(src, dst, src.size()));
    EXPECT_EQ(dst, src);
}

struct FlatCase {
    const char *name;
    float smooth;
    float whiten;
};

TEST_F(EngineTest, FlatFrameGivesTheComputedPixel) {
    const FlatCase cases[] = {{"smooth only", 0.8f, 0.0f}, {"whiten", 0.0f, 0.6f}, {"both", 0.4f, 0.6f}};
    m_handle->SetSize(64, 48);
    ASSERT_TRUE(m_handle->Init());
    const auto src = FlatFrame(64, 48, 100, 150, 200, 255);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Ids 101 and 102 receive the smooth and whiten values of each case.
        m_handle->SetIntensity(101, c.smooth);
        m_handle->SetIntensity(102, c.whiten);
        std::vector<uint8_t> dst;
        ASSERT_TRUE(RenderGuarded(src, dst, src.size()));
        // Row 24, column 32 of the 64-wide frame: (24 * 64 + 32) * 4 = 6272.
        const uint8_t *centre = &dst[(24 * 64 + 32) * 4];
        // Smoothing a flat frame changes nothing, so the expected pixel depends on whiten alone;
        // the tolerance of 1 allows for rounding.
        EXPECT_NEAR(centre[0], WhitenedChannel(100, c.whiten), 1);
        EXPECT_NEAR(centre[1], WhitenedChannel(150, c.whiten), 1);
        EXPECT_NEAR(centre[2], WhitenedChannel(200, c.whiten), 1);
        EXPECT_EQ(centre[3], 255);
    }
}

TEST_F(EngineTest, WhitenKeepsTheTopRowsOnTop) {
    m_handle->SetSize(16, 16);
    ASSERT_TRUE(m_handle->Init());
    m_handle->SetIntensity(102, 1.0f);
    auto src = FlatFrame(16, 16, 0, 0, 0);
    std::fill(src.begin(), src.begin() + 16 * 4 * 4, 200); // rows 0..3 light
    std::vector<uint8_t> dst;
    ASSERT_TRUE(RenderGuarded(src, dst, src.size()));
    // The first byte must come from the light top rows and the last row's first byte from the dark
    // ones, so a vertically flipped result fails.
    EXPECT_NEAR(dst[0], WhitenedChannel(200, 1.0f), 1);
    EXPECT_NEAR(dst[(15 * 16) * 4], WhitenedChannel(0, 1.0f), 1);
}

TEST_F(EngineTest, FrameSizesFollowSetSizeWithoutWritingPastTheFrame) {
    // No SetSize: Init's 1280x720.
    ASSERT_TRUE(m_handle->Init());
    auto src = PatternFrame(1280, 720);
    std::vector<uint8_t> dst;
    ASSERT_TRUE(RenderGuarded(src, dst, src.size()));
    EXPECT_EQ(dst, src);
    m_handle->Release();

    // A size set before Init stays.
    m_handle->SetSize(640, 480);
    ASSERT_TRUE(m_handle->Init());
    src = PatternFrame(640, 480);
    ASSERT_TRUE(RenderGuarded(src, dst, src.size()));
    EXPECT_EQ(dst, src);

    // Portrait later on.
    m_handle->SetSize(720, 1280);
    // The new size takes effect on the next Render without a fresh Init.
    src = PatternFrame(720, 1280);
    ASSERT_TRUE(RenderGuarded(src, dst, src.size()));
    EXPECT_EQ(dst, src);
}

// Frames after the first at one size reuse the textures; each frame still
// comes back as itself, across size changes and back.
TEST_F(EngineTest, EveryFrameComesBackAsItselfWhileTheSizeStaysOrChanges) {
    struct Step {
        int width;
        int height;
    };
    // The steps repeat a size, shrink, return to an earlier size and swap width with height.
    const Step steps[] = {{64, 48}, {64, 48}, {64, 48}, {32, 16}, {32, 16}, {64, 48}, {48, 64}};
    ASSERT_TRUE(m_handle->Init());
    uint8_t salt = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height) + " #" + std::to_string(salt));
        m_handle->SetSize(step.width, step.height);
        auto src = PatternFrame(step.width, step.height);
        for (uint8_t &byte : src) {
            // XOR with salt * 37 makes every step's frame different, so output left over from the
            // previous frame cannot match; the first step, with salt 0, is unchanged.
            byte = static_cast<uint8_t>(byte ^ (salt * 37));
        }
        ++salt;
        std::vector<uint8_t> dst;
        ASSERT_TRUE(RenderGuarded(src, dst, src.size()));
        EXPECT_EQ(dst, src);
    }
}

TEST_F(EngineTest, EngineFailuresMakeRenderFalse) {
    // Each named SDK call is made to fail once with -3: Render must fail, log it and leave dst
    // untouched.
    const char *const calls[] = {"bef_effect_ai_process_texture", "bef_effect_ai_set_width_height",
                                 "bef_effect_ai_algorithm_texture"};
    m_handle->SetSize(32, 32);
    ASSERT_TRUE(m_handle->Init());
    const auto src = FlatFrame(32, 32, 1, 2, 3);
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        LogCapture log;
        EffectSdkControl::FailNext(call, -3);
        std::vector<uint8_t> dst(src.size(), kUnwritten);
        EXPECT_FALSE(m_handle->Render(src.data(), dst.data()));
        EXPECT_TRUE(log.Contains(std::string("error id = -3,  ") + call + " !"));
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == kUnwritten; }));
        // The failure covers only the next call of that name, so the following Render succeeds and
        // copies the frame.
        EXPECT_TRUE(m_handle->Render(src.data(), dst.data()));
        EXPECT_EQ(dst, src);
    }
}

TEST_F(EngineTest, FailedCreateLeavesANullHandleAndRenderFalse) {
    LogCapture log;
    EffectSdkControl::FailNext("bef_effect_ai_create", -1);
    // Init still reports success when creation fails; the failure shows only as a log line and a
    // false Render.
    ASSERT_TRUE(m_handle->Init());
    EXPECT_TRUE(log.Contains("error id = -1,  EffectHandle::initializeHandle:: create effect handle failed !"));
    const auto src = FlatFrame(1280, 720, 1, 2, 3);
    std::vector<uint8_t> dst(src.size(), kUnwritten);
    EXPECT_FALSE(m_handle->Render(src.data(), dst.data()));
}

TEST_F(EngineTest, InitAfterReleaseWorksAgain) {
    m_handle->SetSize(8, 8);
    // The 8x8 size, set once before the first round, holds through each Init and Release round.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(m_handle->Init());
        m_handle->SetIntensity(102, 1.0f);
        const auto src = FlatFrame(8, 8, 0, 0, 0);
        std::vector<uint8_t> dst;
        ASSERT_TRUE(RenderGuarded(src, dst, src.size())) << "round " << round;
        // Full whitening on black must give the computed channel value in every round.
        EXPECT_NEAR(dst[0], WhitenedChannel(0, 1.0f), 1);
        m_handle->Release();
    }
}

// Two handles at once: releasing the first must not tear down anything the second still renders
// with.
TEST_F(EngineTest, ReleasingOneEngineLeavesTheOtherRendering) {
    ByEffectHandle other;
    other.SetResourceDir(ProgramFolder().c_str());
    other.SetSize(16, 16);
    m_handle->SetSize(16, 16);
    ASSERT_TRUE(m_handle->Init());
    ASSERT_TRUE(other.Init());
    m_handle->Release();
    const auto src = PatternFrame(16, 16);
    std::vector<uint8_t> dst(src.size());
    EXPECT_TRUE(other.Render(src.data(), dst.data()));
    EXPECT_EQ(dst, src);
    other.Release();
}

} // namespace
