// The network-quality window on the real road: quality samples scripted in
// the RTC stand-in, one per engine tick, through the wrapper to the router's
// RTC queue task; link reports read at the local backend's recorder. The
// window lives as long as the router, so this program holds one test that
// walks its periods in order.
#include "RoomTestFixture.h"

#include "LogCapture.h"
#include "SignalLog.h"

#include <algorithm>

namespace {

const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

class YqRtcQualityTest : public yqtest::RoomTest {
protected:
    // Enters the RTC room with the engine's own ticks slowed to never.
    void EnterRtcRoom() {
        RtcEngineControl::SetStatisticsInterval(600000);
        Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
        ASSERT_TRUE(yqtest::PumpUntil([] { return RtcEngineControl::IsInRoom(); }, 10000));
    }

    // One window of samples through the engine's quality ticks.
    static void Feed(const std::vector<int> &samples) {
        RtcEngineControl::SetNetworkQualitySequence(samples);
        for (size_t i = 0; i < samples.size(); ++i) {
            ASSERT_TRUE(RtcEngineControl::TickStatistics());
        }
        ASSERT_TRUE(DrainQueues());
    }

    // "key=content" of every weak-network report so far, sorted (reports
    // travel in parallel and may arrive in any order).
    std::vector<std::string> NetReports() const {
        std::vector<std::string> out;
        for (const auto &request : m_server.RequestsFor(yqtest::kReportPath)) {
            const json11::Json body = ParseBody(request);
            const std::string key = body["kpi_key"].string_value();
            if (body["kpi_topic"].string_value() == "startLive:trtc" && key.rfind("trtc_net_", 0) == 0) {
                out.push_back(key + "=" + body["params"]["report_content"].string_value());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool WaitNetReports(size_t count) {
        return yqtest::PumpUntil([&] { return NetReports().size() >= count; }, 10000);
    }
};

std::vector<int> Window(std::vector<int> head, int rest) {
    head.resize(10, rest);
    return head;
}

TEST_F(YqRtcQualityTest, WindowsOfTenSamplesScoreAndReportShortAndLongWeakPhases) {
    EnterRtcRoom();
    yqtest::SignalLog<int> samples(YqBusinessManager::GetInstance(), &YqBusinessManager::sigRtcUpdateNetworkQuality);
    yqtest::SignalLog<int> notGood(YqBusinessManager::GetInstance(), &YqBusinessManager::sigRtcNetworkQualityNotGood);
    LogCapture log;

    struct Step {
        const char *what;
        std::vector<int> samples;
        int windowScore;
        std::vector<std::string> newReports; // sorted
    };
    const std::vector<Step> steps = {
        {"ten 4s", Window({}, 4), 10, {"trtc_net_weak=10"}},
        {"nine 2s and one 6", Window({6}, 2), 3, {}},
        // Third window ends the period: the short phase is over.
        {"ten 1s", Window({}, 1), 0, {"trtc_net_weak_recovery=0"}},
        {"6s, first window", Window({}, 6), 30, {"trtc_net_bad=30", "trtc_net_weak=30"}},
        {"6s, second window", Window({}, 6), 30, {"trtc_net_bad=60", "trtc_net_weak=30"}},
        {"6s, third window: no recovery yet", Window({}, 6), 30, {"trtc_net_bad=90", "trtc_net_weak=30"}},
        {"1s, first window", Window({}, 1), 0, {}},
        {"1s, second window", Window({}, 1), 0, {}},
        {"1s, third window: both recover", Window({}, 1), 0, {"trtc_net_bad_recovery=0", "trtc_net_weak_recovery=0"}},
    };
    std::vector<std::string> expected;
    size_t sampleCount = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        SCOPED_TRACE(step.what);
        Feed(step.samples);
        sampleCount += step.samples.size();
        ASSERT_TRUE(notGood.Wait(i + 1));
        EXPECT_EQ(notGood.Size(), i + 1) << "one per window";
        EXPECT_EQ(std::get<0>(notGood.Last()), step.windowScore);
        expected.insert(expected.end(), step.newReports.begin(), step.newReports.end());
        std::sort(expected.begin(), expected.end());
        WaitNetReports(expected.size());
        EXPECT_EQ(NetReports(), expected);
    }
    ASSERT_TRUE(samples.Wait(sampleCount));
    EXPECT_EQ(samples.Size(), sampleCount) << "every sample is signalled";
    EXPECT_EQ(std::get<0>(samples.Items().front()), 4);
    EXPECT_TRUE(log.Contains("[Net] 短时间弱网: quality:4 times:10; ")) << log.All();
    EXPECT_TRUE(log.Contains("[Net] 长时间弱网"));
    EXPECT_TRUE(log.Contains("[Net] 短时间弱网恢复"));

    // Mixed values: the detail counts each weak value in ascending order.
    Feed({6, 4, 4, 6, 4, 4, 4, 4, 2, 3});
    EXPECT_TRUE(log.Contains("[Net] 短时间弱网: quality:4 times:6; quality:6 times:2; ")) << log.All();

    // The window lives as long as the router: two good windows end this
    // period and its short phase, so that a repeated run in this process
    // starts, as this one did, at a period's start without a weak phase.
    Feed(Window({}, 1));
    Feed(Window({}, 1));
    expected.insert(expected.end(), {"trtc_net_weak=12", "trtc_net_weak_recovery=0"});
    std::sort(expected.begin(), expected.end());
    WaitNetReports(expected.size());
    EXPECT_EQ(NetReports(), expected);
}

} // namespace
