// What lives once per process in the custom mix-stream template: the request
// counter starts at 1000, and a template check reports a difference once and
// then never again. Its own program, so that both start fresh; a repeated
// run in the same process finds both where the earlier run left them.
#include "ApiTest.h"
#include "LogCapture.h"
#include "YqLiveRoomCache.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"
#include "YqTemplateRoutes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char *kUpdatePath = "_live_client/v2/update_custom_template";

class MixTemplateOnce : public yqtest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        yqbackend::AddTemplateRoutes(m_server);
    }

    size_t ReportCount(const std::string &key) const {
        size_t n = 0;
        for (const json11::Json &report : Reports()) {
            n += report["kpi_topic"].string_value() == "alive:common" && report["kpi_key"].string_value() == key;
        }
        return n;
    }

    // Waits for the reports sent so far to arrive: one more marker report.
    void Settle(size_t reportsBefore, size_t expectedNew) {
        EXPECT_TRUE(
            yqtest::PumpUntil([&] { return m_server.CountFor(kReportPath) >= reportsBefore + expectedNew; }, 10000));
        yqtest::PumpFor(200);
    }

    static YqCustomMixStreamCache Cached() { return YqLiveRoomCache::GetInstance()->GetCustomMixStreamCacheConst(); }
};

} // namespace

TEST_F(MixTemplateOnce, TheFirstBodiesOfTheProcessCarry1000Then1001) {
    Cache::GetInstance()->Set("YqRoomConfigCache.nIsRoundTableOn", 1);
    YqPreviewLogic::GetInstance()->InitLogic();
    YqRoomLogic::GetInstance()->SetRoomState(ENTER_STATE_ENTERED);
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    preview->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_NONE); // builds nothing
    preview->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_CAMERA_LAYOUT);
    preview->UpdateCustomMixStreamTemplate(YqBackendModel::MIX_SCENE_STOP_SHARED);
    ASSERT_TRUE(yqtest::PumpUntil([this] { return m_server.CountFor(Gateway(kUpdatePath)) == 2; }, 10000));
    std::vector<int> indexes;
    for (const std::string &body : Bodies(kUpdatePath)) {
        std::string error;
        indexes.push_back(json11::Json::parse(body, error)["request_index"].int_value());
    }
    std::sort(indexes.begin(), indexes.end());
    // The counter goes on over the process: 1000 and 1001 on the first run.
    static int next = 1000;
    EXPECT_EQ((std::vector<int>{next, next + 1}), indexes);
    next += 2;
    YqRoomLogic::GetInstance()->SetRoomState(ENTER_STATE_NOT_ENTERED);
}

TEST_F(MixTemplateOnce, ParsingTakesPresentKeysOfTheRightTypeAndIgnoresTextThatIsNoContainer) {
    ParseCurrentCustomTemplate(R"({"layout_type": 2, "mcu_mix_scene": "7", "pip_state": 1, "shared_user_id": 5,)"
                               R"( "custom_layout_arr": [3, {"user_id": "t2", "location_x": 10, "z_order": "x"}]})");
    YqCustomMixStreamCache parsed = Cached();
    EXPECT_EQ(2, parsed.nLayoutType);
    EXPECT_EQ(9, parsed.nMcuMixScene) << "a text is no number";
    EXPECT_EQ(9, parsed.nOperatingScene);
    EXPECT_EQ(1, parsed.nPipState);
    EXPECT_EQ("", parsed.strSharedUserId);
    ASSERT_EQ(1u, parsed.vecItems.size());
    EXPECT_EQ("t2", parsed.vecItems[0].strUserId);
    EXPECT_EQ(10, parsed.vecItems[0].nLocationX);
    EXPECT_EQ(0, parsed.vecItems[0].nZOrder);
    for (const char *text : {"", "not json", "42", "\"text\""}) {
        ParseCurrentCustomTemplate(text);
        EXPECT_EQ(2, Cached().nLayoutType) << text;
    }
}

TEST_F(MixTemplateOnce, ACheckReportsAgreementEachTimeAndADifferenceOnlyOnce) {
    YqCustomMixStreamCache cached;
    cached.nPipState = 1;
    cached.nMcuMixScene = 6;
    cached.nOperatingScene = 6;
    cached.nLayoutType = 2;
    cached.strSharedUserId = "t2";
    YqLiveRoomCache::GetInstance()->SetCustomMixStreamCache(cached);
    const std::string same =
        R"({"layout_type": 7, "mcu_mix_scene": 6, "operating_scene": 6, "pip_state": 1, "shared_user_id": "t2"})";
    const std::string other =
        R"({"layout_type": 2, "mcu_mix_scene": 6, "operating_scene": 3, "pip_state": 1, "shared_user_id": "t2"})";

    // Once a difference was reported in this process (by an earlier run of
    // this test), no check reports anything.
    static bool differenceReported = false;
    const size_t reports = differenceReported ? 0u : 1u;

    size_t before = m_server.CountFor(kReportPath);
    CheckCustomTemplate(same); // the layout is not compared
    CheckCustomTemplate("not json");
    Settle(before, reports);
    EXPECT_EQ(reports, ReportCount("update_template_args_success"));

    LogCapture log;
    before = m_server.CountFor(kReportPath);
    CheckCustomTemplate(other);
    differenceReported = true;
    Settle(before, reports);
    EXPECT_EQ(reports, ReportCount("update_template_args_failure"));
    EXPECT_EQ(reports, log.Count("混流模板参数与后端不一致"));

    before = m_server.CountFor(kReportPath);
    CheckCustomTemplate(other);
    CheckCustomTemplate(same);
    yqtest::PumpFor(500);
    EXPECT_EQ(before, m_server.CountFor(kReportPath)) << "nothing more in this process";
    EXPECT_EQ(reports, log.Count("混流模板参数与后端不一致"));
}
