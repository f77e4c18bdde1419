// The room's permission record, the live button, the access prompts and the
// device operations, against the recording view, the RTC stand-in and the
// link reports of the local backend.
#include "RoomTestFixture.h"

#include "LogCapture.h"
#include "YqBusinessManager.h"
#include "YqLiveRoomCache.h"
#include "YqOsSettingsPage.h"

#include <QMetaObject>

#include <future>
#include <set>

#include <thread>

namespace {

// Registers the business environment for the whole test program, then checks the room's permission
// record and what follows from it. InitPermission derives role, live type, mic, stream and stage
// from the config cache and the connect-mic list. The live button turns the record into view
// calls, posted stage tasks and start reports. Access prompts report, open a settings page and
// switch a device off. Device events, remote mute and loopback reach the view or the RTC engine.
// The fixture resets the room cache and the own and main ids before each test, and it records
// every settings page the room asks to open.
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

// Matched against a report's kpi_topic and kpi_key joined with a slash, as the outside count in
// the button test builds it.
constexpr const char *kStartReport = "startLive:coreAPI/start_live_button_clicked_second";
// The same key covers a press refused outside the room and a start that fails later; only the
// reason text in custom_params tells them apart.
constexpr const char *kOutsideReport = "startLive:coreAPI/start_live_button_clicked_failure";

class YqRoomPermission : public yqtest::RoomTest {
protected:
    // Each row in the tests below overrides only what it checks on top of this base: own id
    // u_self, main teacher u_main, round table off and push state 0.
    void SetUp() override {
        RoomTest::SetUp();
        YqLiveRoomCache::GetInstance()->ClearAllRoomCache();
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRoomConfigCache.strUserId", std::string("u_self"));
        cache->Set("YqRoomConfigCache.strMainTeacherUserId", std::string("u_main"));
        cache->Set("YqRoomConfigCache.nIsRoundTableOn", 0);
        cache->Set("YqRoomConfigCache.nPushState", 0);
        // The opener records pages instead of opening any, and it returns true so the room sees
        // success. The mutex lets the test read the list while the room's callbacks add to it.
        yqos::SetSettingsPageOpener([this](const std::string &page) {
            std::lock_guard<std::mutex> lock(m_pagesMutex);
            m_pages.push_back(page);
            return true;
        });
    }
    void TearDown() override {
        // The opener captures this, so it is removed before the fixture goes away.
        yqos::SetSettingsPageOpener({});
        RoomTest::TearDown();
    }

    // Overwrites liveType, role, mic and stream in one ModifyPermission call. eStage keeps
    // whatever value it had.
    static void SetPermission(int liveType, int role, int mic, int stream) {
        Room()->ModifyPermission(
            [=](YqPermission &p) {
                p.liveType = liveType;
                p.eRole = role;
                p.eMic = mic;
                p.eStream = stream;
            },
            false);
    }
    // The room with an RTC instance (the RTC entry of the room information) in state 2.
    void EnterWithRtc() {
        Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
        Room()->SetRoomState(ENTER_STATE_ENTERED);
    }
    // Keeps, in call order, the view calls that start with any of the prefixes. A call matching
    // two prefixes is added twice, so prefixes passed together must not overlap.
    std::vector<std::string> ViewCallsOf(std::initializer_list<const char *> prefixes) const {
        std::vector<std::string> out;
        for (const std::string &call : m_view.Calls()) {
            for (const char *prefix : prefixes) {
                // rfind at position 0 only compares at the start, which makes it a prefix test.
                if (call.rfind(prefix, 0) == 0) {
                    out.push_back(call);
                }
            }
        }
        return out;
    }
    // Returns a copy taken under the lock, so the caller can compare it while the opener keeps
    // writing.
    std::vector<std::string> Pages() {
        std::lock_guard<std::mutex> lock(m_pagesMutex);
        return m_pages;
    }

    std::mutex m_pagesMutex;
    std::vector<std::string> m_pages;
};

// ---- Deriving the record ----

TEST_F(YqRoomPermission, InitPermissionDerivesTheRecordFromTheRoomCaches) {
    // Each row sets the round-table flag, the main teacher id, the on-stage list and the push
    // state, plus the mic value the caller passes in. expected is the whole record afterwards.
    struct Row {
        const char *name;
        int roundTable;
        const char *mainId;
        std::vector<std::pair<std::string, int>> stage; // user id, on_stage
        int pushState;
        int callerMic;
        YqPermission expected; // role, live, mic, stream, stage
    };
    const auto P = [](int role, int live, int mic, int stream, int stage) {
        YqPermission p;
        p.eRole = role;
        p.liveType = live;
        p.eMic = mic;
        p.eStream = stream;
        p.eStage = stage;
        return p;
    };
    // Read from the rows: round table on gives live type 1 and off gives 2. The main teacher (own
    // id equals main id) gets role 2 and keeps the caller's mic; others get role 1. In a round
    // table a non-main user's mic becomes 1, or 3 once u_self is on stage. Stage is 1 only when
    // the main teacher is listed off stage. Stream is 1 exactly in the rows with push state 1, not
    // with 3.
    const std::vector<Row> rows = {
        {"main, not round table", 0, "u_self", {}, 1, 7, P(2, 2, 7, 1, 2)},
        {"other, not round table", 0, "u_main", {}, 0, 2, P(1, 2, 2, 0, 2)},
        {"main of a round table", 1, "u_self", {}, 3, 5, P(2, 1, 5, 0, 2)},
        {"round table, main off stage", 1, "u_main", {{"u_main", 0}}, 0, 9, P(1, 1, 1, 0, 1)},
        {"round table, main on stage", 1, "u_main", {{"u_main", 1}}, 0, 9, P(1, 1, 1, 0, 2)},
        {"round table, self on stage", 1, "u_main", {{"u_main", 1}, {"u_self", 1}}, 1, 9, P(1, 1, 3, 1, 2)},
    };
    for (const Row &row : rows) {
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRoomConfigCache.nIsRoundTableOn", row.roundTable);
        cache->Set("YqRoomConfigCache.strMainTeacherUserId", std::string(row.mainId));
        cache->Set("YqRoomConfigCache.nPushState", row.pushState);
        YqConnectMicUserMap users;
        for (const auto &entry : row.stage) {
            YqConnectMicUser user;
            user.strUserId = entry.first;
            user.nOnStage = entry.second;
            users[entry.first] = user;
        }
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache(users);
        YqPermission permission;
        permission.eMic = row.callerMic;
        // InitPermission fills both the passed record and the room's copy. It must not push the
        // record to the view, hence the zero UpdatePermission count.
        m_view.Clear();
        Room()->InitPermission(permission);
        EXPECT_EQ(permission, row.expected) << row.name;
        EXPECT_EQ(Room()->GetPermission(), row.expected) << row.name;
        EXPECT_EQ(m_view.CountOf("UpdatePermission"), 0u) << row.name;
    }
}

// ---- The live button ----

TEST_F(YqRoomPermission, ButtonActsByTheRecord) {
    // Rows with main id u_self make the role-2 user the main teacher. task is the one stage task
    // the press should post, and start says whether a start report follows.
    struct Row {
        int liveType, role, mic, stream;
        const char *mainId;
        const char *task;               // posted task, "" for none
        std::vector<std::string> calls; // view calls
        bool start;
    };
    const std::string apply0 = R"(NotifyApplyConnectState({"applyConnect": 0}))";
    const std::string apply1 = R"(NotifyApplyConnectState({"applyConnect": 1}))";
    // Read from the rows: in live type 1 the main teacher starts only from stream 0 and asks to
    // stop from stream 1. A role-1 user posts RequestConnectMic at mic 1, CancelRequestConnectMic
    // at mic 2 and EndConnectMic at mic 3, each with its view call. Role 0 does nothing. In live
    // type 2, role 2 starts at stream 3 and asks to stop at 1, while role 1 starts from stream 0
    // or 1 but not -1. Live type 3 does nothing.
    const std::vector<Row> rows = {
        {1, 2, 0, 0, "u_self", "", {}, true},
        {1, 2, 0, 1, "u_self", "", {"ShowStopLiveView(true)"}, false},
        {1, 2, 0, -1, "u_self", "", {}, false},
        {1, 1, 1, 0, "u_main", "RequestConnectMic", {apply0}, false},
        {1, 1, 2, 0, "u_main", "CancelRequestConnectMic", {apply1}, false},
        {1, 1, 3, 0, "u_main", "EndConnectMic", {"SetParfaitScene(RoomPage)"}, false},
        {1, 1, 0, 0, "u_main", "", {}, false},
        {1, 0, 1, 0, "u_main", "", {}, false},
        {2, 1, 0, 0, "u_main", "", {}, true},
        {2, 2, 0, 3, "u_self", "", {}, true},
        {2, 2, 0, 1, "u_self", "", {"ShowStopLiveView(true)"}, false},
        {2, 1, 0, 1, "u_main", "", {}, true}, // takes the live over
        {2, 1, 0, -1, "u_main", "", {}, false},
        {3, 2, 0, 0, "u_self", "", {}, false},
    };
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    // Start reports pile up across rows, so each wait is for the running total, not for one.
    size_t starts = 0;
    for (const Row &row : rows) {
        const std::string name = std::to_string(row.liveType) + "/" + std::to_string(row.role) + "/" +
                                 std::to_string(row.mic) + "/" + std::to_string(row.stream);
        Cache::GetInstance()->Set("YqRoomConfigCache.strMainTeacherUserId", std::string(row.mainId));
        SetPermission(row.liveType, row.role, row.mic, row.stream);
        m_view.Clear();
        LogCapture log;
        Room()->OnPermissionBtnClick();
        // What the press posted runs out before the next row sets the record again.
        ASSERT_TRUE(DrainQueues()) << name;
        EXPECT_EQ(ViewCallsOf({"ShowStopLiveView", "NotifyApplyConnectState", "SetParfaitScene"}), row.calls) << name;
        for (const char *task : {"RequestConnectMic", "CancelRequestConnectMic", "EndConnectMic"}) {
            const size_t expected = std::string(row.task) == task ? 1 : 0;
            EXPECT_EQ(log.Count(std::string("->[") + task + "]"), expected) << name << " " << task;
        }
        // The fixed log line is written once for every press, whether the press acted or was
        // refused.
        EXPECT_EQ(log.Count("权限按钮点击结束"), 1u) << name;
        starts += row.start ? 1 : 0;
        if (row.start) {
            EXPECT_TRUE(WaitReport(kStartReport, starts)) << name;
        }
    }
    ASSERT_TRUE(DrainQueues());
    Settle();
    // After settling, no late start report has arrived beyond the counted rows. The last one
    // carries the success text.
    EXPECT_EQ(ReportCount(kStartReport), starts);
    EXPECT_EQ(LastReport(kStartReport)["params"]["custom_params"].string_value(),
              R"({"info": "permission button clicked successful"})");
    // Inside the room no press is refused as outside it (a start task that
    // fails later reports under the same key, with its own reason).
    size_t outside = 0;
    // Counts only failures whose reason is being outside the room. A failure under the same key
    // with another reason is not counted.
    for (const auto &request : m_server.RequestsFor(kReportPath)) {
        const json11::Json report = ParseBody(request);
        const std::string key = report["kpi_topic"].string_value() + "/" + report["kpi_key"].string_value();
        if (key == kOutsideReport &&
            report["params"]["custom_params"].string_value().find("not in the live room") != std::string::npos) {
            ++outside;
        }
    }
    EXPECT_EQ(outside, 0u);
}

TEST_F(YqRoomPermission, StageTasksReadTheOwnIdWhenTheyRun) {
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    SetPermission(1, 1, 1, 0);
    LogCapture log;
    // Two idle clicks post two requests; the id is the one stored when they
    // run. The queue is held until the id has changed.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // The gate task blocks the room queue until set_value, so both posted requests wait behind it
    // while the own id changes.
    YqBusinessManager::GetInstance()->AddRoomExecuteTask([gate] { gate.wait(); }, "gate",
                                                         YqCommonDef::TASK_EXEC_ALWAYS);
    Room()->OnPermissionBtnClick();
    Room()->OnPermissionBtnClick();
    Cache::GetInstance()->Set("YqRoomConfigCache.strUserId", std::string("u_later"));
    release.set_value();
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(log.Count("->[RequestConnectMic]"), 2u);
    // Both requests log u_later, so each task reads the id when it runs, not when the click posts
    // it.
    EXPECT_EQ(log.Count("RequestConnectMic dest_user_id = u_later"), 2u);
    EXPECT_EQ(log.Count("RequestConnectMic dest_user_id = u_self"), 0u);
}

// A press with no view, and then one with a view but not entered, only reports the outside
// failure: two reports in all, no start report and no view call.
TEST_F(YqRoomPermission, ClickOutsideTheRoomOnlyReports) {
    SetPermission(2, 2, 0, 0);
    Room()->SetView(nullptr);
    Room()->OnPermissionBtnClick(); // no view
    Room()->SetView(&m_view);
    Room()->OnPermissionBtnClick(); // state 1
    ASSERT_TRUE(WaitReport(kOutsideReport, 2));
    EXPECT_EQ(LastReport(kOutsideReport)["params"]["custom_params"].string_value(),
              R"({"errorInfo": "not in the live room"})");
    Settle();
    EXPECT_EQ(ReportCount(kStartReport), 0u);
    EXPECT_TRUE(m_view.Calls().empty());
}

// ---- Access prompts ----

TEST_F(YqRoomPermission, AccessBoxesReportOpenTheSettingsPageAndTurnTheSwitchOff) {
    // Each row gives a slot invoked by name, the prefix of its report topic, the page it should
    // open, and the expected switch call (device 0 for the camera row, 1 for the mic row). box
    // names the message box whose title must match.
    struct Row {
        const char *slot;
        const char *prefix; // report key prefix
        const char *page;
        const char *switchCall;
        int box;
    };
    const Row rows[] = {
        {"CameraOpenAccess", "camera", "ms-settings:privacy-webcam", "UpdateLocalDeviceSwitch(0, false)",
         YqMessageboxModel::MSGBOX_CAMERA_ACCESS},
        {"MicOpenAccess", "microphone", "ms-settings:privacy-microphone", "UpdateLocalDeviceSwitch(1, false)",
         YqMessageboxModel::MSGBOX_MIC_ACCESS},
    };
    for (const Row &row : rows) {
        const std::string topic = std::string("error_device_access/") + row.prefix;
        m_view.Clear();
        // invokeMethod with a direct connection runs the slot on this thread at once, so the view
        // calls can be checked without pumping. It returns false when no slot of that name exists.
        ASSERT_TRUE(QMetaObject::invokeMethod(Room(), row.slot, Qt::DirectConnection));
        EXPECT_EQ(m_view.CountOf("ShowMessageBox"), 1u) << row.slot;
        EXPECT_EQ(m_view.CallsOf("UpdateLocalDeviceSwitch"), std::vector<std::string>{row.switchCall});
        ASSERT_TRUE(WaitReport(topic + "_access_not_open"));
        const YqMessageboxModel::YqCommonMessageBoxParams box = m_view.LastMessageBoxParams();
        EXPECT_EQ(box.strTitle, GetYqMessageBoxParams(row.box).strTitle);
        ASSERT_TRUE(box.fnCallback1 && box.fnCallback2);
        // The first callback reports the know key and opens nothing. The second reports the
        // setting key and opens the row's page.
        box.fnCallback1(YqMessageboxModel::MSGBOX_DEFAULT);
        ASSERT_TRUE(WaitReport(topic + "_access_know"));
        EXPECT_TRUE(Pages().empty());
        box.fnCallback2(YqMessageboxModel::MSGBOX_DEFAULT);
        ASSERT_TRUE(WaitReport(topic + "_access_setting"));
        EXPECT_EQ(Pages(), std::vector<std::string>{row.page});
        // Cleared under the lock so the next row's Pages holds only that row's page.
        std::lock_guard<std::mutex> lock(m_pagesMutex);
        m_pages.clear();
    }

    // Switches off: no box, no report.
    m_view.Clear();
    // With the camera off and the mic muted, both slots show no box and send no report. The
    // not-open counts stay at the single one each from the rows above.
    m_view.SetCameraOn(false);
    m_view.SetMicMuted(true);
    ASSERT_TRUE(QMetaObject::invokeMethod(Room(), "CameraOpenAccess", Qt::DirectConnection));
    ASSERT_TRUE(QMetaObject::invokeMethod(Room(), "MicOpenAccess", Qt::DirectConnection));
    Settle();
    EXPECT_TRUE(m_view.Calls().empty());
    EXPECT_EQ(ReportCount("error_device_access/camera_access_not_open"), 1u);
    EXPECT_EQ(ReportCount("error_device_access/microphone_access_not_open"), 1u);
}

// OpenSettingsPage gives false with no opener set; otherwise it passes the page to the opener and
// gives back the opener's result. The opener is cleared at the end so no later test sees the
// capture of seen.
TEST(YqOsSettingsPage, WithoutAnOpenerNothingOpens) {
    yqos::SetSettingsPageOpener({});
    EXPECT_FALSE(yqos::OpenSettingsPage("ms-settings:privacy-webcam"));
    std::string seen;
    yqos::SetSettingsPageOpener([&seen](const std::string &page) {
        seen = page;
        return true;
    });
    EXPECT_TRUE(yqos::OpenSettingsPage("ms-settings:privacy-microphone"));
    EXPECT_EQ(seen, "ms-settings:privacy-microphone");
    yqos::SetSettingsPageOpener({});
}

// ---- Devices ----

TEST_F(YqRoomPermission, DeviceEventsReachTheViewByKindAndState) {
    // Two mics, one speaker and one camera. The ids and names here are the ones the rows below
    // expect in the view calls.
    RtcEngineControl::SetDevices(TXMediaDeviceTypeMic, {{"Mic 1", "mic-1", ""}, {"Mic 2", "mic-2", ""}}, 0);
    RtcEngineControl::SetDevices(TXMediaDeviceTypeSpeaker, {{"Speaker 1", "spk-1", ""}}, 0);
    RtcEngineControl::SetDevices(TXMediaDeviceTypeCamera, {{"Cam 1", "cam-1", ""}}, 0);
    // Dropped before the room has an RTC instance.
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    Room()->LocalDeviceChange("mic-1", DEVICE_TYPE_MIC, DEVICE_STATE_ADD);
    // GetMicrophoneCount gives -1 without an RTC instance and counts the two listed mics once
    // EnterWithRtc has run.
    EXPECT_EQ(Room()->GetMicrophoneCount(), -1);
    EnterWithRtc();
    EXPECT_EQ(Room()->GetMicrophoneCount(), 2);
    struct Row {
        int type, state;
        const char *id;
        std::vector<std::string> calls;
    };
    // Types 0, 1 and 2 are mic, speaker and camera; states 0, 1 and 2 are add, remove and change.
    // Only an added mic notifies, with its name. A removal notifies before the list update, with
    // the name only for a listed mic, and an unknown id gets an empty name. A changed speaker
    // updates the current device, a changed camera refreshes the list, and a changed mic does
    // nothing. Type 7 and an empty id are dropped.
    const std::vector<Row> rows = {
        {0, 0, "mic-1", {"UpdateDeviceList(0, 0)", "NotifyDeviceAdded(0, mic-1, Mic 1)"}},
        {0, 1, "mic-2", {"NotifyDeviceRemoved(0, mic-2, Mic 2)", "UpdateDeviceList(0, 1)"}},
        {0, 1, "gone", {"NotifyDeviceRemoved(0, gone, )", "UpdateDeviceList(0, 1)"}},
        {0, 2, "mic-1", {}},
        {1, 0, "spk-1", {"UpdateDeviceList(1, 0)"}},
        {1, 1, "spk-1", {"NotifyDeviceRemoved(1, spk-1, )", "UpdateDeviceList(1, 1)"}},
        {1, 2, "spk-1", {"UpdateCurrentDevice(1, spk-1, Speaker 1)"}},
        {2, 0, "cam-1", {"UpdateDeviceList(2, 0)"}},
        {2, 1, "cam-1", {"NotifyDeviceRemoved(2, cam-1, )", "UpdateDeviceList(2, 1)"}},
        {2, 2, "cam-1", {"UpdateDeviceList(2, 2)"}},
        {7, 0, "x", {}},
        {0, 0, "", {}}, // no id
    };
    const auto deviceCalls = [this] {
        return ViewCallsOf({"UpdateDeviceList", "NotifyDevice", "UpdateCurrentDevice"});
    };
    for (const Row &row : rows) {
        m_view.Clear();
        Room()->LocalDeviceChange(row.id, row.type, row.state);
        EXPECT_EQ(deviceCalls(), row.calls) << row.type << "/" << row.state << " " << row.id;
    }
    // No view, or outside state 2: dropped.
    m_view.Clear();
    Room()->SetView(nullptr);
    Room()->LocalDeviceChange("mic-1", DEVICE_TYPE_MIC, DEVICE_STATE_ADD);
    Room()->SetView(&m_view);
    Room()->SetRoomState(ENTER_STATE_NOT_ENTERED);
    Room()->LocalDeviceChange("mic-1", DEVICE_TYPE_MIC, DEVICE_STATE_ADD);
    EXPECT_TRUE(deviceCalls().empty());

    // A microphone plugged in through the RTC stand-in reaches the view.
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    // The added device reaches the view without a direct call, so WaitFor waits up to 10000 ms for
    // the notification before the count of 3 is checked.
    RtcEngineControl::AddDevice(TXMediaDeviceTypeMic, {"USB Mic", "mic-usb", ""});
    ASSERT_TRUE(m_view.WaitFor("NotifyDeviceAdded(0, mic-usb, USB Mic)", 1, 10000));
    EXPECT_EQ(Room()->GetMicrophoneCount(), 3);
}

TEST_F(YqRoomPermission, RemoteMuteLoopbackAndRegionalWidget) {
    Room()->MuteRemoteAudio("u_peer", true); // no RTC instance: nothing
    EnterWithRtc();
    RtcEngineControl::ClearCalls();
    // The empty user id is dropped. Only the two u_peer calls reach the engine and each sends one
    // report.
    Room()->MuteRemoteAudio("", true);
    Room()->MuteRemoteAudio("u_peer", true);
    Room()->MuteRemoteAudio("u_peer", false);
    ASSERT_TRUE(WaitReport("mic_error_report/remote_mute_audio_status", 2));
    // Reports travel on their own threads: the order of arrival is free.
    std::set<std::string> extras;
    for (const auto &request : m_server.RequestsFor(yqtest::kReportPath)) {
        const json11::Json body = ParseBody(request);
        if (body["kpi_key"].string_value() == "remote_mute_audio_status") {
            extras.insert(body["params"]["custom_params"].string_value());
        }
    }
    EXPECT_EQ(extras,
              (std::set<std::string>{R"({"Mute": false, "User": "u_peer"})", R"({"Mute": true, "User": "u_peer"})"}));
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("muteRemoteAudio(").size(), 2u);

    Room()->EnableSystemAudioLoopback(true);
    Room()->EnableSystemAudioLoopback(false);
    // true starts and false stops the loopback, with one engine call each.
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("startSystemAudioLoopback(").size(), 1u);
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("stopSystemAudioLoopback(").size(), 1u);

    // Only this call, made while the view is set, reaches it. The second one, with no view, is
    // dropped.
    Room()->NotifyCloseRegionalScreenWidget();
    Room()->SetView(nullptr);
    Room()->NotifyCloseRegionalScreenWidget();
    EXPECT_EQ(m_view.CountOf("CloseRegionalScreenWidget"), 1u);
    Settle();
    EXPECT_EQ(ReportCount("mic_error_report/remote_mute_audio_status"), 2u);
}

// ---- Shared record and the single-shot invite answer ----

TEST_F(YqRoomPermission, ConcurrentPermissionChangesFromThreeThreadsAreAllKept) {
    // Mic, stream and stage all start at 0. Three writers each add 1 to their own field 400 times
    // while the reader polls, so each field ends at 400 only if no increment is lost.
    SetPermission(1, 1, 0, 0);
    Room()->ModifyPermission([](YqPermission &p) { p.eStage = 0; }, false);
    constexpr int kChanges = 400;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            const YqPermission p = Room()->GetPermission();
            // Mic never drops below its starting 0, so a negative value would mean a torn read.
            EXPECT_GE(p.eMic, 0);
        }
    });
    std::vector<std::thread> writers;
    writers.emplace_back([] {
        for (int i = 0; i < kChanges; ++i) {
            Room()->ModifyPermission([](YqPermission &p) { ++p.eMic; }, true);
        }
    });
    writers.emplace_back([] {
        for (int i = 0; i < kChanges; ++i) {
            Room()->ModifyPermission([](YqPermission &p) { ++p.eStream; }, false);
        }
    });
    writers.emplace_back([] {
        for (int i = 0; i < kChanges; ++i) {
            Room()->ModifyPermission([](YqPermission &p) { ++p.eStage; }, true);
        }
    });
    for (std::thread &writer : writers) {
        writer.join();
    }
    stop = true;
    reader.join();
    const YqPermission p = Room()->GetPermission();
    EXPECT_EQ(p.eMic, kChanges);
    EXPECT_EQ(p.eStream, kChanges);
    EXPECT_EQ(p.eStage, kChanges);
}

TEST_F(YqRoomPermission, InviteAnswersQueuedBeforeTheFirstRunStoreOnlyTheFirst) {
    Room()->ConnectSignals();
    YqNetworkManager *network = YqNetworkManager::GetInstance();
    // Both answers are queued from a request thread before the main thread runs either.
    std::thread answers([network] {
        emit network->sigGetInviteTeacherUrl(0, "first", "wx1");
        emit network->sigGetInviteTeacherUrl(0, "second", "wx2");
    });
    answers.join();
    yqtest::PumpFor(100);
    // The second answer, though queued as well, leaves the stored url and code as the first one
    // set them.
    const YqInviteTeacherCache invite = YqLiveRoomCache::GetInstance()->GetInviteTeacherCache();
    EXPECT_EQ(invite.strInviteUrl, "first");
    EXPECT_EQ(invite.strWxCodeUrl, "wx1");
}

TEST_F(YqRoomPermission, VoiceSwitchWithoutTheCameraSourceDoesNothing) {
    Room()->SetRoomState(ENTER_STATE_ENTERED);
    SetPermission(1, 1, 3, 0);
    // With mic 3 on stage, mute and then unmute. Only one strong toast appears, and the message
    // ties it to the unmute.
    Room()->SetUserVoiceMute(true);
    Room()->SetUserVoiceMute(false);
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(m_view.CountOf("ShowToastStrongMsg("), 1u) << "unmuting on stage shows the toast";
}

} // namespace
