#pragma once

// Shared set-up of the RTC wrapper tests: a fresh engine world with short
// delays and small frames, the wrapper with a recording callback, and helpers
// that wait with a bound.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "IYqRtc.h"
#include "RecordingRtcCallback.h"
#include "RtcEngineControl.h"

inline bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class RtcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RtcEngineControl::Reset();
        RtcEngineControl::SetEnterRoomDelay(20);
        RtcEngineControl::SetFrameInterval(10);
        RtcEngineControl::SetStatisticsInterval(50);
        rtc = GetRtcInstance();
        ASSERT_NE(rtc, nullptr);
        rtc->SetCallback(&callback);
        rtc->SetCameraCaptureParam(3, 64, 36);
        RtcEngineControl::ClearCalls();
    }
    void TearDown() override { ReleaseRtcInstance(); }

    static RtcEnterRoomParam Param(const std::string &userId = "teacher-1", int isAnchor = 1) {
        RtcEnterRoomParam param;
        param.userId = userId;
        param.sdkAppId = "1400123";
        param.userSig = "sig-1";
        param.roomId = "20230915";
        param.isAnchor = isAnchor;
        return param;
    }

    // Enters and waits until the wrapper reports the room as entered.
    void EnterRoom(const RtcEnterRoomParam &param = Param()) {
        rtc->EnterRoom(param);
        ASSERT_TRUE(callback.WaitFor("CallBackEnterRoom(+"));
        ASSERT_TRUE(WaitUntil([&] { return rtc->IsInRoom(); }));
        ASSERT_TRUE(RtcEngineControl::WaitIdle());
    }

    IYqRtc *rtc = nullptr;
    RecordingRtcCallback callback;
};
