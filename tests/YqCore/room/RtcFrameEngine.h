#pragma once

// The engine for the RTC frame tests: a canvas of 1920 x 1080 output as
// BGRA, so that what a source shows at its own size reads back byte for
// byte; the business queues; the metric clock under the test's control.

#include "RoomTestFixture.h"
#include "SceneTestSupport.h"
#include "TempDir.h"
#include "YqMetricMgr.h"

#include <atomic>
#include <memory>

namespace yqtest {

// The metric clock's current second.
inline std::atomic<int64_t> &MetricNow() {
    static std::atomic<int64_t> now{1000};
    return now;
}

class FrameEngine : public testing::Environment {
public:
    void SetUp() override {
        m_home = std::make_unique<ScopedConfigHome>();
        YqConfig *config = YqConfig::GetInstance();
        config->Init();
        config->SetInt(YqConfig::YqCONFIG_APP, "Video", "OutputWidth", 1920);
        config->SetInt(YqConfig::YqCONFIG_APP, "Video", "OutputHeight", 1080);
        config->SetInt(YqConfig::YqCONFIG_APP, "Video", "OutputFormat", VIDEO_FORMAT_BGRA);
        YqObsLogic::GetInstance()->StartupContext();
        ASSERT_EQ(0, YqObsLogic::GetInstance()->InitContext());
        config->Release();
        EnsureApp();
        BusinessEnvironment::Start();
        YqMetricMgr::SetClock([] { return MetricNow().load(); });
    }
    void TearDown() override {
        if (IYqRtc *rtc = GetRtcInstance()) {
            rtc->ExitRoom();
            rtc->StopLocalPreview();
            rtc->StopScreenCapture();
        }
        RtcEngineControl::WaitIdle();
        // The wrapper first, as a program ends the RTC engine: its frame
        // threads end before the engine context they deliver into. The
        // manager's release that follows must not reach the wrapper.
        ReleaseRtcInstance();
        // The manager owns the compositing logic; a test may have released both.
        if (YqBusinessManager::GetInstance() != nullptr) {
            YqObsLogic::GetInstance()->ShutdownContext();
            YqBusinessManager::ReleaseInstance();
        } else {
            YqObsLogic::GetInstance()->ShutdownContext();
            YqObsLogic::Release();
        }
        m_home.reset();
    }

private:
    std::unique_ptr<ScopedConfigHome> m_home;
};

} // namespace yqtest
