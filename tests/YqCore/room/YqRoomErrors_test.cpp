// RTC errors and warnings on the room page: what the teacher sees (tips,
// toasts, boxes, switches) and what the platform is told, by code and by the
// camera and microphone switches.
#include "LiveTestFixture.h"

#include "YqTextLookup.h"

#include <map>

namespace {

// Drives the room's RTC error and warning entry points through a table of codes and switch states,
// and checks the view calls and added reports each one gives. It then covers the copied device
// boxes, a room without a view, the start-failure report keys, scene resets and the two program
// report helpers. Every test starts on a room that SetUp has entered with RTC and settled. Reports
// are compared as counts per "topic/key", so each row asserts only what it adds to what was
// already reported. The business environment is registered with gtest during static initialisation
// through g_business, so it is set up before any test runs.
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

// Resolves key through the shared text table, so expected view lines follow whatever text is
// loaded; rows that expect a raw key, such as the access boxes, do not go through it.
std::string T(const char *key) {
    return YqTextLookup::GetInstance()->Str(key);
}

class YqRoomErrorsTest : public yqtest::LiveTest {
protected:
    void SetUp() override {
        LiveTest::SetUp();
        // Entering and settling before any test means the entry's own reports are already in the
        // counts a row takes as its baseline.
        EnterWithRtc();
        Settle();
    }

    // Every report received so far, counted by "topic/key".
    std::map<std::string, size_t> ReportCounts() const {
        // A duplicate report raises its count, so two identical reports differ from one. Comparing
        // whole maps also catches any report a row did not expect.
        std::map<std::string, size_t> counts;
        for (const std::string &report : Reports()) {
            ++counts[report];
        }
        return counts;
    }
};

TEST_F(YqRoomErrorsTest, ErrorsAndWarningsByCodeAndSwitches) {
    // Each row gives an error code (warning false) or a warning code, the camera and mic switch
    // states, and the exact view calls and added reports the room must produce.
    struct Row {
        int code;
        bool warning;
        bool cameraOn;
        bool micMuted;
        std::vector<std::string> calls;   // view calls, in order
        std::vector<std::string> reports; // "topic/key", any order
    };
    // The mic and camera start-fail tips are shared by rows; the trailing number is matched only
    // as text.
    const std::string micTip =
        "ShowDeviceErrorTip(" + T("YqToast.MicOpenFailed") + ", " + T("YqToast.MicFailedCheck") + ", 44)";
    const std::string camTip =
        "ShowDeviceErrorTip(" + T("YqToast.CameraOpenFailed") + ", " + T("YqToast.CameraFailedCheck") + ", 46)";
    const std::string micBox = "ShowMessageBox(" + T("YqToast.MicDeviceAbnormality") + ")";
    // Builds the exact strong-toast line for key. The fixed arguments, including the empty field,
    // must match the view's formatting character for character.
    const auto toast = [](const char *key) { return "ShowToastStrongMsg(1, " + T(key) + ", false, 3000, , null)"; };
    // The rows show that the switches select the behaviour. -1301 with the camera off only
    // reports, while with it on it also shows the tip and turns the camera switch off. -1302 with
    // the mic muted, and warning 1201 with the mic muted, likewise only report. An unlisted error
    // such as -9999 reports a generic trtc_error, and warning 1103 does nothing at all.
    const Row rows[] = {
        // The codes the room leaves alone: no view call, no report.
        {-2304, false, true, false, {}, {}},
        {-1328, false, true, false, {}, {}},
        {-1327, false, true, false, {}, {}},
        {-1306, false, true, false, {}, {}},
        {-1305, false, true, false, {}, {}},
        {-1304, false, true, false, {}, {}},
        {-1303, false, true, false, {}, {}},
        {-1301, false, false, false, {}, {"camera_error_report/start_fail"}},
        {-1301, false, true, false, {camTip, "UpdateLocalDeviceSwitch(0, false)"}, {"camera_error_report/start_fail"}},
        {-1302, false, true, false, {micTip, "UpdateLocalDeviceSwitch(1, false)"}, {"mic_error_report/start_fail"}},
        {-1302, false, true, true, {}, {"mic_error_report/start_fail"}},
        {-1318,
         false,
         true,
         false,
         {micBox},
         {"error_device_abnormality/microphone_abnormality", "startLive:trtc/trtc_error"}},
        {-1331, false, true, true, {}, {"startLive:trtc/trtc_error"}},
        {-1315,
         false,
         true,
         false,
         {"ShowMessageBox(" + T("YqToast.CameraDeviceAbnormality") + ")"},
         {"error_device_abnormality/camera_abnormality", "startLive:trtc/trtc_error"}},
        {-1316,
         false,
         true,
         false,
         {"ShowDeviceErrorTip(" + T("YqToast.CameraOccupy") + ", " + T("YqToast.CameraDisconnectText") + ", 47)",
          "UpdateLocalDeviceSwitch(0, false)"},
         {"camera_error_report/been_occupied"}},
        {-1319,
         false,
         true,
         false,
         {"ShowDeviceErrorTip(" + T("YqToast.MicrophoneOccupy") + ", " + T("YqToast.MicDisconnectText") + ", 45)",
          "UpdateLocalDeviceSwitch(1, false)"},
         {"mic_error_report/been_occupied"}},
        {-1321,
         false,
         false,
         true,
         {"ShowMessageBox(" + T("YqToast.SpeakerDeviceAbnormality") + ")"},
         {"error_device_abnormality/speaker_abnormality", "startLive:trtc/trtc_error"}},
        // No access: the access box (with the switch turned off) and its report.
        {-1314,
         false,
         true,
         false,
         {"ShowMessageBox(YqToast.CameraOpenAccess)", "UpdateLocalDeviceSwitch(0, false)"},
         {"error_device_access/camera_access_not_open", "camera_error_report/without_access"}},
        {-102015,
         false,
         true,
         false,
         {"ShowMessageBox(" + T("YqCommonMessageBox.NetAbnormal") + ")"},
         {"startLive:trtc/trtc_screen_share_error"}},
        {-9999, false, true, false, {}, {"startLive:trtc/trtc_error"}},
        {1103, true, true, false, {}, {}},
        {1300, true, true, false, {}, {"startLive:trtc/trtc_warning"}},
        {1201, true, true, true, {}, {"startLive:trtc/trtc_warning"}},
        {1201,
         true,
         true,
         false,
         {toast("YqToast.MicNotFound"), "UpdateLocalDeviceSwitch(1, false)"},
         {"startLive:trtc/trtc_warning"}},
        {1111,
         true,
         true,
         false,
         {toast("YqToast.CameraNotFound"), "UpdateLocalDeviceSwitch(0, false)"},
         {"startLive:trtc/trtc_warning"}},
        {1202, true, false, true, {toast("YqToast.SpeakerNotFound")}, {"startLive:trtc/trtc_warning"}},
        {1208, true, true, false, {toast("YqToast.MicrophoneOccupy")}, {"mic_error_report/been_occupied"}},
        {1204,
         true,
         true,
         false,
         {micBox},
         {"mic_error_report/microphone_abnormality", "error_device_abnormality/microphone_abnormality"}},
        {1203,
         true,
         true,
         false,
         {"ShowMessageBox(YqToast.MicOpenAccess)", "UpdateLocalDeviceSwitch(1, false)"},
         {"error_device_access/microphone_access_not_open", "mic_error_report/without_access"}},
    };
    for (const Row &row : rows) {
        // The trace names the code and both switches, because codes such as -1301, -1302 and 1201
        // appear in more than one row.
        SCOPED_TRACE(std::to_string(row.code) + (row.cameraOn ? " camera on" : " camera off") +
                     (row.micMuted ? " mic muted" : " mic on"));
        // Clearing the view's record and setting both switches for each row keeps a row from
        // seeing the previous row's calls or switch state.
        m_boxView.Clear();
        m_boxView.SetCameraOn(row.cameraOn);
        m_boxView.SetMicMuted(row.micMuted);
        // Expected counts are everything reported so far plus this row's additions. For example, a
        // baseline of 2 for camera_error_report/start_fail becomes 3 for a -1301 row.
        std::map<std::string, size_t> expected = ReportCounts();
        for (const std::string &report : row.reports) {
            ++expected[report];
        }
        // The same message "m" goes to both entry points; the content check below expects it back.
        if (row.warning) {
            Room()->RoomWarning(row.code, "m");
        } else {
            Room()->RoomError(row.code, "m");
        }
        // Reports may arrive asynchronously, so the counts are pumped until equal for up to 5000
        // ms. The extra 100 ms pump then shows that no further report trails in.
        EXPECT_TRUE(yqtest::PumpUntil([&] { return ReportCounts() == expected; }, 5000));
        yqtest::PumpFor(100);
        EXPECT_EQ(ReportCounts(), expected);
        std::vector<std::string> calls;
        for (const std::string &call : m_boxView.Calls()) {
            // Query calls to IsCameraOn and IsMicMuted are dropped by prefix (rfind at position
            // 0), so only the view's visible actions are compared, in order.
            if (call.rfind("IsCameraOn", 0) != 0 && call.rfind("IsMicMuted", 0) != 0) {
                calls.push_back(call);
            }
        }
        EXPECT_EQ(calls, row.calls);
        // Only the content of the last listed report is checked. error_device_abnormality reports
        // are left out of the format check.
        if (!row.reports.empty()) {
            const std::string content = LastReport(row.reports.back())["params"]["report_content"].string_value();
            if (row.reports.back().rfind("error_device_abnormality", 0) != 0) {
                // For code -1301 the expected content is {"code": "-1301", "msg": "m"}, with the
                // code written as a string.
                EXPECT_EQ(content, R"({"code": ")" + std::to_string(row.code) + R"(", "msg": "m"})");
            }
        }
    }
}

TEST_F(YqRoomErrorsTest, DeviceBoxesAreCopiesWhoseSecondButtonReports) {
    // The mic must be unmuted here, as in the -1318 table row, for the box to be shown.
    m_boxView.SetMicMuted(false);
    Room()->RoomError(-1318, "busy");
    // The box given to the view is taken from the view's record, so it can be compared with the
    // box table's own entry.
    const auto boxes = m_boxView.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].nType, YqMessageboxModel::MSGBOX_MIC_ABNORMAL);
    // The table's entry for the mic-abnormal type has no second callback while the shown box does,
    // which proves the view got a filled-in copy.
    EXPECT_FALSE(GetYqMessageBoxParams(YqMessageboxModel::MSGBOX_MIC_ABNORMAL).fnCallback2)
        << "the table's own entry is left alone";
    ASSERT_TRUE(boxes[0].fnCallback2);
    // A count of zero before the click proves the _know report comes from the button and not from
    // showing the box.
    EXPECT_EQ(ReportCount("error_device_abnormality/microphone_abnormality_know"), 0u);
    boxes[0].fnCallback2(boxes[0].nType);
    EXPECT_TRUE(WaitReport("error_device_abnormality/microphone_abnormality_know"));
}

TEST_F(YqRoomErrorsTest, WithoutViewErrorsOnlyReportAndWarningsOnlyLog) {
    // With no view, an error still reports and logs the null line, while a warning neither reports
    // nor reaches the view.
    Room()->SetView(nullptr);
    LogCapture log;
    const size_t errors = ReportCount("camera_error_report/start_fail");
    const size_t warnings = ReportCount("startLive:trtc/trtc_warning");
    Room()->RoomError(-1301, "m");
    Room()->RoomWarning(1300, "m");
    EXPECT_TRUE(WaitReport("camera_error_report/start_fail", errors + 1));
    EXPECT_TRUE(log.Contains("m_pRtcInstance or m_pRoomView is null..."));
    // The 200 ms pump gives a late warning report time to appear before its count is asserted
    // unchanged.
    yqtest::PumpFor(200);
    EXPECT_EQ(ReportCount("startLive:trtc/trtc_warning"), warnings);
    EXPECT_TRUE(m_boxView.Calls().empty());
}

TEST_F(YqRoomErrorsTest, StartFailureReportsByCode) {
    // StartLiveError maps each code to a startLive:coreAPI key. The content is the given text, or
    // the code as a number when the text is empty. The HV request code gives empty content even
    // with text, and an unlisted code such as 4242 falls back to
    // start_live_button_clicked_failure.
    struct Row {
        YqErrorCode code;
        std::string text;
        const char *key;
        std::string content;
    };
    const Row rows[] = {
        {YQ_ERR_NETWORK, "net", "start_live_failure_network_error", "net"},
        {YQ_ERR_SET_CURRENT_LECTURER, "", "start_live_failure_set_current_lecturer", "11300"},
        {YQ_ERR_STREAM_PUSH, "push", "stream_push_failure", "push"},
        {static_cast<YqErrorCode>(4242), "", "start_live_button_clicked_failure", "4242"},
        {YQ_ERR_HV_REQUEST, "hv", "start_live_hv_request_failure", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const std::string topicKey = std::string("startLive:coreAPI/") + row.key;
        // The count is taken before each call so that the wait targets before + 1 and earlier
        // reports under the same key cannot satisfy it.
        const size_t before = ReportCount(topicKey);
        Room()->StartLiveError(row.text, row.code);
        ASSERT_TRUE(WaitReport(topicKey, before + 1));
        EXPECT_EQ(ReportContent(topicKey), row.content);
    }
}

TEST_F(YqRoomErrorsTest, SceneResetReachesTheViewOnlyInTheRoom) {
    LogCapture log;
    // In the room, the scene reset reaches the view once with its scene name.
    Room()->ResetParfaitScene("RoomPage");
    EXPECT_EQ(m_boxView.CallsOf("SetParfaitScene"), std::vector<std::string>{"SetParfaitScene(RoomPage)"});
    // Once leaving, the reset still runs and logs its end line, so that line is counted twice, but
    // the view gets no second SetParfaitScene.
    Room()->SetRoomState(ENTER_STATE_LEAVING);
    Room()->ResetParfaitScene("RoomPage");
    EXPECT_EQ(m_boxView.CountOf("SetParfaitScene"), 1u);
    EXPECT_EQ(log.Count("<<< [直播间业务] 重置场景信息结束[RoomPage]"), 2u);
}

TEST_F(YqRoomErrorsTest, ProgramReportsCarryTheirTopicAndCustomText) {
    // ReportStartLiveFail files under the startLive:coreAPI topic and ReportTRTCExceptions under
    // startLive:trtc. The latter carries its second argument as custom_params.
    Room()->ReportStartLiveFail("k1");
    Room()->ReportTRTCExceptions("k2", "custom-7");
    ASSERT_TRUE(WaitReport("startLive:coreAPI/k1"));
    ASSERT_TRUE(WaitReport("startLive:trtc/k2"));
    EXPECT_EQ(LastReport("startLive:trtc/k2")["params"]["custom_params"].string_value(), "custom-7");
}

} // namespace
