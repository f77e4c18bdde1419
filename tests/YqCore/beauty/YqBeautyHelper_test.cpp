// The beauty helper with the real beauty library and our effect engine on a
// surfaceless GL context: start-up, stored choices, setters, sizes, failures,
// the virtual background crop and frames racing setters and Uninit.
#include "Cache.h"
#include "EffectSdkControl.h"
#include "LogCapture.h"
#include "MediaTestFiles.h"
#include "TempDir.h"
#include "YqBeautyHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using yqtest::DecodePicture;
using yqtest::RgbaPicture;
using yqtest::WritePicture;

// Filler byte written after each frame in Process; any byte past width*height*4 that no longer
// equals it shows that ProcVideoData wrote beyond the frame.
const uint8_t kGuard = 0x5A;

// Returns an RGBA frame with every colour byte set to value and each alpha byte (indices 3, 7, 11,
// ...) forced to 255, so a 2x1 frame of 10 is {10,10,10,255,10,10,10,255}.
std::vector<uint8_t> Frame(int width, int height, uint8_t value) {
    // The size is computed in size_t so that the product cannot overflow int for large frames.
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4, value);
    for (size_t i = 3; i < frame.size(); i += 4) {
        frame[i] = 255;
    }
    return frame;
}

// Every cache key that a test sets or that the helper reads as a stored choice; SetUp removes each
// one, so a value from one test cannot reach the next and missing keys give the helper's defaults.
const char *const kKeys[] = {"YqBeautyConfigCache.bOpenBeauty",
                             "YqBeautyConfigCache.bOpenEffectBeauty",
                             "YqVirtualBgConfigCache.bVirtualBgActive",
                             "YqVirtualBgConfigCache.strUseBackground",
                             "YqVirtualBgLocalCache.jsonBgList",
                             "YqBeautyFilterConfigCache.nSelectFilter",
                             "YqBeautyFilterConfigCache.nSelectIndex",
                             "YqBeautyFilterConfigCache.nFilterValue",
                             "YqBeautyFilterConfigCache.nMakeupValue",
                             "YqBeautyEffectConfigCache.nSkinWhitenLengbai",
                             "YqRoomConfigCache.nAliveMode",
                             "YqDeviceInfoCache.bPortraitMode"};

// All tests share the helper singleton, so SetUp and TearDown must bring it back to a known state
// around each test.
class BeautyHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *key : kKeys) {
            Cache::GetInstance()->Remove(key);
        }
        EffectSdkControl::Reset();
        m_helper = YqBeautyHelper::getInstance();
        m_helper->Uninit();
        m_helper->Enable(false);
    }
    // Restores the library name, which FramesAreCopiedBeforeSetupAndWhenTheLibraryDoesNotLoad
    // points at a missing file, and stops the engine so that the next SetUp finds none.
    void TearDown() override {
        m_helper->Uninit();
        m_helper->SetLibraryName("libYqBeauty.so");
    }

    // One frame into a destination with guard bytes after it.
    bool Process(int width, int height, std::vector<uint8_t> &src, std::vector<uint8_t> &dst) {
        const size_t bytes = static_cast<size_t>(width) * height * 4;
        // Allocates 256 guard bytes past the frame so that an overrun shows up as a changed guard
        // byte instead of corrupting the heap unnoticed.
        std::vector<uint8_t> buffer(bytes + 256, kGuard);
        const bool ok = m_helper->ProcVideoData(width, height, src.data(), buffer.data());
        EXPECT_TRUE(
            std::all_of(buffer.begin() + static_cast<long>(bytes), buffer.end(), [](uint8_t b) { return b == kGuard; }))
            << "written past a " << width << "x" << height << " frame";
        // dst keeps only the frame bytes, so tests can compare it with src directly.
        dst.assign(buffer.begin(), buffer.begin() + static_cast<long>(bytes));
        return ok;
    }

    YqBeautyHelper *m_helper = nullptr;
};

// Checks that frames are copied unchanged before Setup, and that a failed load leaves copying even
// after Enable(true), with the engine never initialised.
TEST_F(BeautyHelperTest, FramesAreCopiedBeforeSetupAndWhenTheLibraryDoesNotLoad) {
    LogCapture log;
    auto src = Frame(64, 32, 77);
    std::vector<uint8_t> dst;
    EXPECT_TRUE(Process(64, 32, src, dst));
    EXPECT_EQ(dst, src);

    m_helper->SetLibraryName("libYqBeautyMissing.so");
    EXPECT_FALSE(m_helper->Setup());
    EXPECT_TRUE(log.Contains("Failed to load YqBeauty.dll"));
    m_helper->Enable(true);
    EXPECT_TRUE(Process(64, 32, src, dst));
    EXPECT_EQ(dst, src);
    EXPECT_TRUE(EffectSdkControl::CallsStartingWith("bef_effect_ai_init").empty());
}

// The engine starts on the first frame and not in Setup, so a setter called before that frame only
// logs a failure.
TEST_F(BeautyHelperTest, FirstFrameStartsTheEngineAndAppliesTheStoredChoices) {
    LogCapture log;
    ASSERT_TRUE(m_helper->Setup());
    EXPECT_TRUE(log.Contains("Succeed to load YqBeauty.dll"));
    // Before the first frame setters fail and are not remembered.
    m_helper->ChangeEffectIntensity(101, 40);
    EXPECT_TRUE(log.Contains("[YqBeautyHelper] Failed to change type(101) value(40)"));

    auto src = Frame(128, 72, 90);
    std::vector<uint8_t> dst;
    EXPECT_TRUE(Process(128, 72, src, dst));
    EXPECT_EQ(EffectSdkControl::CallsStartingWith("bef_effect_ai_init(").size(), 1u);
    // Missing open flags: beauty on, all 17 items applied.
    EXPECT_TRUE(log.Contains("[YqBeautyHelper] beauty enable!"));
    EXPECT_EQ(log.Count("[YqBeautyHelper] beauty change type("), 17u);
    EXPECT_TRUE(log.Contains("beauty change type(104) value(50)!"));
    EXPECT_TRUE(log.Contains("[YqBeautyHelper] Succeed to init set!"));
    // Filter choice 0 with index 0: no filter.
    EXPECT_TRUE(EffectSdkControl::CallsStartingWith("bef_effect_ai_set_color_filter_v2").empty());

    // Whitening now comes through: computed pixel.
    m_helper->ChangeEffectIntensity(102, 60);
    EXPECT_TRUE(Process(128, 72, src, dst));
    // The expected pixel blends 90 toward white by 0.3: 90 + (255 - 90) * 0.3 = 139.5. The
    // tolerance of 1 absorbs the rounding either way.
    const int expected = static_cast<int>(std::lround((90 / 255.0 + (1 - 90 / 255.0) * 0.3) * 255));
    // Byte (36 * 128 + 64) * 4 is the red channel of the centre pixel, row 36 and column 64, of
    // the 128x72 frame.
    EXPECT_NEAR(dst[(36 * 128 + 64) * 4], expected, 1);
}

// Four frames in two sizes must each log their size once, so a repeated size must not be sent to
// the engine again.
TEST_F(BeautyHelperTest, SizeIsSentOnlyWhenItChanges) {
    LogCapture log;
    ASSERT_TRUE(m_helper->Setup());
    auto landscape = Frame(1280, 720, 10);
    auto portrait = Frame(720, 1280, 10);
    std::vector<uint8_t> dst;
    EXPECT_TRUE(Process(1280, 720, landscape, dst));
    EXPECT_TRUE(Process(1280, 720, landscape, dst));
    EXPECT_TRUE(Process(720, 1280, portrait, dst));
    EXPECT_TRUE(Process(720, 1280, portrait, dst));
    EXPECT_EQ(log.Count("effect handle set size 1280x720"), 1u);
    EXPECT_EQ(log.Count("effect handle set size 720x1280"), 1u);
}

TEST_F(BeautyHelperTest, DisabledFramesAreCopiedEvenWithTheEngineStarted) {
    // Full whitening makes a black frame differ from its source, which proves the engine processed
    // it.
    Cache::GetInstance()->Set("YqBeautyEffectConfigCache.nSkinWhitenLengbai", 100);
    ASSERT_TRUE(m_helper->Setup());
    auto src = Frame(32, 32, 0);
    std::vector<uint8_t> dst;
    EXPECT_TRUE(Process(32, 32, src, dst));
    EXPECT_NE(dst, src);
    m_helper->Enable(false);
    EXPECT_TRUE(Process(32, 32, src, dst));
    EXPECT_EQ(dst, src);
}

// Each case pairs a setter call with the log text and the engine call prefix it must produce; a
// null in either field demands no helper log line or no engine call at all.
TEST_F(BeautyHelperTest, SettersTranslateTheirValues) {
    ASSERT_TRUE(m_helper->Setup());
    auto src = Frame(16, 16, 0);
    std::vector<uint8_t> dst;
    // One frame first starts the engine; setters called before that are not applied.
    ASSERT_TRUE(Process(16, 16, src, dst));
    struct Case {
        std::function<void()> call;
        const char *log;     // expected log text, or null for none
        const char *sdkCall; // expected engine call prefix, or null
    };
    const Case cases[] = {
        {[&] { m_helper->ChangeQualityIntensity(503, 10); }, "beauty change type(503) value(60)!",
         "bef_effect_ai_composer_update_node(handle, "},
        {[&] { m_helper->ChangeQualityIntensity(506, 10); }, "beauty change type(506) value(10)!", nullptr},
        {[&] { m_helper->ChangeEffectIntensity(200, 205); }, "beauty change type(200) value(205)!",
         "bef_effect_ai_set_color_filter_v2(handle, "},
        {[&] { m_helper->ChangeFilterIntensity(30); }, "beauty change filter value(30)!",
         "bef_effect_ai_set_intensity(handle, 12, 0.3)"},
        {[&] { m_helper->ChangeBackground(2, ""); }, nullptr, nullptr},
        {[&] { m_helper->ChangeBackground(0, ""); }, "virtual bg change effect(0) image()!",
         "bef_effect_ai_set_effect(handle, "},
        {[&] { m_helper->ChangeBackground(1, "x"); }, "virtual bg change effect(1) image(x)!",
         "bef_effect_ai_composer_set_nodes(handle, "},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        LogCapture log;
        // A fresh log capture and a cleared call list per case mean that only this call's output
        // is checked.
        EffectSdkControl::ClearCalls();
        cases[i].call();
        if (cases[i].log) {
            EXPECT_TRUE(log.Contains(cases[i].log)) << log.All();
        } else {
            EXPECT_EQ(log.Count("[YqBeautyHelper]"), 0u) << log.All();
        }
        const auto calls = EffectSdkControl::Calls();
        if (cases[i].sdkCall) {
            // rfind(prefix, 0) == 0 is a starts-with test on each recorded engine call.
            EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                                    [&](const std::string &c) { return c.rfind(cases[i].sdkCall, 0) == 0; }));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // After all cases, the filter slider of 30 must have reached the engine as 0.3.
    EXPECT_NEAR(EffectSdkControl::FilterIntensity(), 0.3f, 1e-6);
    const auto updates = EffectSdkControl::CallsStartingWith("bef_effect_ai_composer_update_node");
    (void)updates;
}

// With slider 10 the saturation node must read 0.6, that is (10 + 50) / 100.
TEST_F(BeautyHelperTest, QualityItemIsSentAsSliderPlusFiftyPercent) {
    ASSERT_TRUE(m_helper->Setup());
    auto src = Frame(16, 16, 0);
    std::vector<uint8_t> dst;
    ASSERT_TRUE(Process(16, 16, src, dst));
    m_helper->ChangeQualityIntensity(503, 10);
    EXPECT_NEAR(EffectSdkControl::NodeIntensity(
                    [] {
                        // Picks the current composer node whose path contains "palette/color"; if
                        // none exists, an empty path is passed on.
                        for (const auto &n : EffectSdkControl::CurrentNodes()) {
                            if (n.find("palette/color") != std::string::npos) {
                                return n;
                            }
                        }
                        return std::string();
                    }(),
                    "Intensity_Saturation"),
                0.6f, 1e-6);
}

TEST_F(BeautyHelperTest, FailedRenderCopiesTheSourceAndReportsFalse) {
    LogCapture log;
    ASSERT_TRUE(m_helper->Setup());
    Cache::GetInstance()->Set("YqBeautyEffectConfigCache.nSkinWhitenLengbai", 100);
    auto src = Frame(32, 16, 40);
    std::vector<uint8_t> dst;
    ASSERT_TRUE(Process(32, 16, src, dst));
    // Only the next process call fails, with -8, so the frame after it must be processed normally
    // again.
    EffectSdkControl::FailNext("bef_effect_ai_process_texture", -8);
    EXPECT_FALSE(Process(32, 16, src, dst));
    EXPECT_EQ(dst, src);
    EXPECT_TRUE(log.Contains("[YqBeautyHelper] Failed to process video data"));
    EXPECT_TRUE(Process(32, 16, src, dst));
    EXPECT_NE(dst, src);
}

// After Uninit and a new Setup, Process's guard check proves that a 320x240 frame gets no bytes
// written at the 1280x720 size used before the restart.
TEST_F(BeautyHelperTest, UninitThenSetupWithASmallerFrameWritesOnlyThatFrame) {
    Cache::GetInstance()->Set("YqBeautyEffectConfigCache.nSkinWhitenLengbai", 100);
    ASSERT_TRUE(m_helper->Setup());
    auto large = Frame(1280, 720, 0);
    std::vector<uint8_t> dst;
    ASSERT_TRUE(Process(1280, 720, large, dst));
    m_helper->Uninit();
    ASSERT_TRUE(m_helper->Setup());
    auto small = Frame(320, 240, 0);
    ASSERT_TRUE(Process(320, 240, small, dst));
    // A black source whose first byte comes out near 128 shows that the stored whitening is
    // applied again after the restart.
    EXPECT_NEAR(dst[0], 128, 1);
    // A second Uninit (as the destructor does) is harmless.
    m_helper->Uninit();
    m_helper->Uninit();
}

// A 1920x1080 picture cropped to 9:16 at full height has width 1080 * 9 / 16 = 607.5, which the
// helper makes 608.
TEST_F(BeautyHelperTest, PortraitBackgroundIsCroppedToNineBySixteen) {
    // Keeps the cropped file's output folder inside a temporary configuration home.
    ScopedConfigHome home;
    TempDir dir;
    const std::string png = (dir.path() / "bg.png").string();
    ASSERT_TRUE(WritePicture(png, AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, 1920, 1080));
    std::string result;
    ASSERT_TRUE(m_helper->CropPortraitVitualBg(png, result));
    EXPECT_NE(result.find("Mivora/temp/currentVirtualBg.png"), std::string::npos);
    RgbaPicture picture;
    ASSERT_TRUE(DecodePicture(result, picture));
    EXPECT_EQ(picture.width, 608);
    EXPECT_EQ(picture.height, 1080);

    // Through the stored choice in portrait live: the cropped file is set.
    Cache *cache = Cache::GetInstance();
    // These stored choices select the active background "bg1" from the list in portrait live mode,
    // so the first frame after Setup applies it.
    cache->Set("YqVirtualBgConfigCache.bVirtualBgActive", true);
    cache->Set("YqVirtualBgConfigCache.strUseBackground", std::string("bg1"));
    cache->Set("YqVirtualBgLocalCache.jsonBgList",
               json11::Json(json11::Json::array{json11::Json::object{{"name", "bg1"}, {"path", png}}}));
    cache->Set("YqRoomConfigCache.nAliveMode", 1);
    cache->Set("YqDeviceInfoCache.bPortraitMode", true);
    ASSERT_TRUE(m_helper->Setup());
    auto src = Frame(16, 16, 0);
    std::vector<uint8_t> dst;
    ASSERT_TRUE(Process(16, 16, src, dst));
    const auto calls = EffectSdkControl::CallsStartingWith("bef_effect_ai_set_render_cache_texture");
    ASSERT_FALSE(calls.empty());
    // The engine must receive the cropped file's path, not the original png.
    EXPECT_NE(calls.back().find("BCCustomBackground, " + result), std::string::npos) << calls.back();
}

// Frames keep running on one thread while two threads change settings and the main thread restarts
// the engine three times.
TEST_F(BeautyHelperTest, ConcurrentFramesSettersAndUninit) {
    ASSERT_TRUE(m_helper->Setup());
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread video([&] {
        auto src = Frame(64, 64, 50);
        std::vector<uint8_t> dst(src.size());
        while (!stop) {
            m_helper->ProcVideoData(64, 64, src.data(), dst.data());
            ++frames;
        }
    });
    auto setter = [&](int type) {
        // Each setter stops after 200 rounds or once stop is set.
        for (int i = 0; i < 200 && !stop; ++i) {
            m_helper->ChangeEffectIntensity(type, i % 100);
            m_helper->ChangeFilterIntensity(i % 100);
        }
    };
    std::thread first(setter, 101);
    std::thread second(setter, 102);
    for (int round = 0; round < 3; ++round) {
        const int seen = frames.load();
        // Waits for at least 3 new frames, or gives up after 200000 yields, so each Uninit lands
        // while frames are in flight.
        for (int i = 0; i < 200000 && frames.load() < seen + 3; ++i) {
            std::this_thread::yield();
        }
        m_helper->Uninit();
        ASSERT_TRUE(m_helper->Setup());
    }
    // The setters are joined before stop is set, so frames keep running for as long as any setter
    // does.
    first.join();
    second.join();
    stop = true;
    video.join();
    EXPECT_GT(frames.load(), 0);
}

} // namespace
