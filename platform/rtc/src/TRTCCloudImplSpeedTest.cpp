// The engine's network speed test: one result a server, then the final one.
#include "TRTCCloudImpl.h"

#include "TRTCCloudHelpers.h"

#include <algorithm>

namespace {

using callformat::Field;
using rtcstandin::OrEmpty;
using rtcstandin::Record;

// Runs a scripted network speed test. The world's script is copied and marked failed when the app
// id or signature is invalid. It then becomes one onSpeedTest per server, spaced kSpeedTestStepMs
// apart on the loop, plus an onSpeedTestResult for the struct overload. Pending task ids are kept
// in m_speedTestTasks, so a new test or stopSpeedTest cancels results not yet dispatched.
constexpr int kSpeedTestStepMs = 20;

} // namespace

void TRTCCloudImpl::startSpeedTest(uint32_t sdkAppId, const char *userId, const char *userSig) {
    Record("startSpeedTest", sdkAppId, userId, userSig);
    TRTCSpeedTestParams params;
    // This overload checks nothing itself; bad arguments show up only as failed results from
    // RunSpeedTest.
    params.sdkAppId = static_cast<int>(sdkAppId);
    params.userId = userId;
    params.userSig = userSig;
    RunSpeedTest(params, false);
}

int TRTCCloudImpl::startSpeedTest(const TRTCSpeedTestParams &params) {
    Record("startSpeedTest", Field("sdkAppId", params.sdkAppId), Field("userId", params.userId),
           Field("userSig", params.userSig), Field("expectedUpBandwidth", params.expectedUpBandwidth),
           Field("expectedDownBandwidth", params.expectedDownBandwidth), Field("scene", params.scene));
    // The struct overload rejects missing fields up front and posts nothing.
    if (params.sdkAppId == 0 || OrEmpty(params.userId).empty() || OrEmpty(params.userSig).empty()) {
        return ERR_SPEED_TEST_INVALID;
    }
    RunSpeedTest(params, true);
    return 0;
}

void TRTCCloudImpl::RunSpeedTest(const TRTCSpeedTestParams &params, bool withFinalResult) {
    auto script = EngineWorld::Get().With([](WorldState &s) { return s.speedTest; });
    const std::string required = EngineWorld::Get().With([](WorldState &s) { return s.requiredUserSig; });
    const std::string sig = OrEmpty(params.userSig);
    if (params.sdkAppId == 0 || sig.empty() || (!required.empty() && sig != required)) {
        script.success = false;
        script.errMsg = "invalid user signature";
    }
    // Every task holds this shared copy, so the errMsg and ip pointers that toResult hands out
    // stay valid while a result is dispatched.
    auto shared = std::make_shared<RtcEngineSpeedTestScript>(script);
    auto toResult = [shared]() {
        TRTCSpeedTestResult result;
        result.success = shared->success;
        result.errMsg = shared->errMsg.c_str();
        result.ip = shared->ip.c_str();
        result.quality = static_cast<TRTCQuality>(shared->quality);
        result.upLostRate = shared->upLostRate;
        result.downLostRate = shared->downLostRate;
        result.rtt = shared->rtt;
        result.availableUpBandwidth = shared->availableUpBandwidth;
        result.availableDownBandwidth = shared->availableDownBandwidth;
        result.upJitter = shared->upJitter;
        result.downJitter = shared->downJitter;
        return result;
    };
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (uint64_t id : m_speedTestTasks) {
        m_loop->Cancel(id);
    }
    m_speedTestTasks.clear();
    // Always at least one step. serverCount 3 posts results 1/3, 2/3 and 3/3 at 20, 40 and 60 ms;
    // a serverCount of 0 or below posts a single 1/1 at 20 ms.
    const uint32_t total = static_cast<uint32_t>(std::max(shared->serverCount, 1));
    for (uint32_t i = 1; i <= total; ++i) {
        m_speedTestTasks.push_back(
            m_loop->PostDelayed(static_cast<int>(i) * kSpeedTestStepMs, [this, toResult, i, total] {
                const TRTCSpeedTestResult result = toResult();
                Dispatch([&](ITRTCCloudCallback &cb) { cb.onSpeedTest(result, i, total); });
            }));
    }
    if (withFinalResult) {
        // The final result is posted with the same delay as the last per-server result.
        m_speedTestTasks.push_back(m_loop->PostDelayed(static_cast<int>(total) * kSpeedTestStepMs, [this, toResult] {
            const TRTCSpeedTestResult result = toResult();
            Dispatch([&](ITRTCCloudCallback &cb) { cb.onSpeedTestResult(result); });
        }));
    }
}

void TRTCCloudImpl::stopSpeedTest() {
    Record("stopSpeedTest");
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (uint64_t id : m_speedTestTasks) {
        m_loop->Cancel(id);
    }
    // Results already dispatched are not affected; only pending ones are cancelled.
    m_speedTestTasks.clear();
}
