// Going live against the local test backend: the start-live task's
// preconditions, the backend start's result table, the push-state poll on
// its real timer, and leaving the room while the live starts.
#include "LiveTestFixture.h"

#include "YqTextLookup.h"

#include <atomic>
#include <thread>

namespace {

// Runs the room's start-live path against the local test backend. It covers precondition failures
// with their error lines and reports, the backend start's result codes mapped to boxes, reports
// and failure signals, the push-state poll on its real timer, and leaving while a start request
// hangs. Expected error lines are built from the shared tip text plus a suffix and a code. Backend
// traffic is measured as counts since a baseline taken before each start, so rows can follow each
// other without resetting the server. Each row enters the room again first, and the failure
// signal's codes are cleared under their mutex where a row checks them.
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

using yqbackend::BackendResponse;
using yqbackend::YqLiveRouteControl;

std::string Tips() {
    // Prefix of every start-live error line and of precondition report content. Suffixes such as
    // "11100" or "12100(555)" are appended to it directly.
    return YqTextLookup::GetInstance()->Str("YqStartLiveErrTip.StartLiveErrTips");
}

class YqRoomLiveTest : public yqtest::LiveTest {
protected:
    // Waits for the view's start-live error and gives its line.
    std::string WaitStartError() {
        // Waits up to 20 s for one ShowStartLiveError and returns the first. An empty string means
        // none came, which then fails the caller's comparison.
        if (!m_boxView.WaitFor("ShowStartLiveError", 1, 20000)) {
            return std::string();
        }
        return m_boxView.CallsOf("ShowStartLiveError")[0];
    }
    static std::string ErrorLine(const std::string &suffix, int code) {
        // For suffix "11300(0)" and code 11300 this gives ShowStartLiveError(<tips>11300(0),
        // 11300).
        return "ShowStartLiveError(" + Tips() + suffix + ", " + std::to_string(code) + ")";
    }
};

// ---- Preconditions ----

TEST_F(YqRoomLiveTest, PreconditionsEndInTheirErrorOrGoOn) {
    // Each row sets up one precondition, then expects either a started live (empty suffix) or an
    // error line with suffix and code. It also expects one report under reportKey, a count of the
    // set-teacher failure log line, and whether the main teacher id was written.
    struct Row {
        const char *name;
        std::function<void(yqbackend::BackendServer &)> setup;
        std::string suffix; // "" : the live starts
        int code;
        const char *reportKey;
        size_t errorLines; // "HV 调用设置当前讲师接口失败."
        bool mainTeacherWritten;
    };
    // A code 500 reply for kSetTeacher. Answered once, the fallback attempt passes; answered
    // twice, both attempts fail.
    const BackendResponse refused = BackendResponse::Json(R"({"code": 500, "msg": "no"})");
    // The set-teacher rows show two attempts. One refusal logs the failure line once and the live
    // still starts with report start_live_button_clicked_third, while two refusals end in
    // 11300(0). A lecturer reply without a code counts as -1, giving 11400(-1).
    const Row rows[] = {
        {"bad network", [](yqbackend::BackendServer &) { Room()->SetNetWorkQuality(true); }, "11100", 11100,
         "start_live_failure_network_error", 0, false},
        {"not entered", [](yqbackend::BackendServer &) { Room()->SetInitFlag(INIT_ROOM_BACKEND, false); }, "11200",
         11200, "start_live_button_clicked_failure", 0, false},
        {"fallback passes", [&](yqbackend::BackendServer &s) { s.AnswerNext(kSetTeacher, refused, 1); }, "", 0,
         "start_live_button_clicked_third", 1, true},
        {"both fail", [&](yqbackend::BackendServer &s) { s.AnswerNext(kSetTeacher, refused, 2); }, "11300(0)", 11300,
         "start_live_failure_set_current_lecturer", 1, false},
        {"lecturer 5",
         [](yqbackend::BackendServer &s) { s.AnswerNext(kLecturer, BackendResponse::Json(R"({"code": 5})"), 1); },
         "11400(5)", 11400, "start_live_failure_change_lecturer", 0, false},
        {"lecturer -1",
         [](yqbackend::BackendServer &s) { s.AnswerNext(kLecturer, BackendResponse::Json(R"({"msg": "x"})"), 1); },
         "11400(-1)", 11400, "start_live_failure_change_lecturer", 0, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Enter();
        // Baselines of start and set-teacher requests and of this row's report are taken before
        // the setup, because the server and the reports carry over between rows.
        const size_t starts = m_server.CountFor(kStart);
        const size_t teachers = m_server.CountFor(kSetTeacher);
        const size_t reports = ReportCount(std::string("startLive:coreAPI/") + row.reportKey);
        // The main teacher id is cleared for each row, so the final check sees only what this row
        // wrote.
        Cache::GetInstance()->Set("YqRoomConfigCache.strMainTeacherUserId", std::string());
        // Capturing from here counts only this row's set-teacher failure lines.
        LogCapture log;
        row.setup(m_server);
        StartAndDrain();
        // Every row, failed or not, first tells the view once that the start begins.
        EXPECT_EQ(m_boxView.CountOf("NotifyStartLiveBegin(true)"), 1u);
        if (row.suffix.empty()) {
            ASSERT_TRUE(m_boxView.WaitFor("NotifyStartLiveSuccess", 1, 10000));
            EXPECT_EQ(m_boxView.CountOf("ShowStartLiveError"), 0u);
            // A started live sends the backend start exactly once; a failed precondition sends
            // none and leaves the stream permission at 0.
            EXPECT_EQ(CountSince(kStart, starts), 1u);
        } else {
            EXPECT_EQ(WaitStartError(), ErrorLine(row.suffix, row.code));
            EXPECT_EQ(CountSince(kStart, starts), 0u);
            EXPECT_EQ(Room()->GetPermission().eStream, 0);
        }
        ASSERT_TRUE(WaitReport(std::string("startLive:coreAPI/") + row.reportKey, reports + 1));
        if (!row.suffix.empty()) {
            // Precondition reports carry the tip text plus the suffix, the same text the error
            // line shows.
            EXPECT_EQ(ReportContent(std::string("startLive:coreAPI/") + row.reportKey), Tips() + row.suffix);
        }
        EXPECT_EQ(log.Count("HV 调用设置当前讲师接口失败."), row.errorLines);
        EXPECT_EQ(Cache::GetInstance()->GetString("YqRoomConfigCache.strMainTeacherUserId").empty(),
                  !row.mainTeacherWritten);
        // With a bad network the set-teacher request is never sent.
        if (row.code == 11100) {
            EXPECT_EQ(CountSince(kSetTeacher, teachers), 0u) << "no backend request with a bad network";
        }
    }
}

TEST_F(YqRoomLiveTest, RoundTableRoomsAreNotToldTheStartBegins) {
    // With round tables on, the bad network still ends the start with 11100, but the view is never
    // told that the start begins.
    Enter();
    Cache::GetInstance()->Set("YqRoomConfigCache.nIsRoundTableOn", 1);
    Room()->SetNetWorkQuality(true);
    StartAndDrain();
    EXPECT_EQ(WaitStartError(), ErrorLine("11100", 11100));
    EXPECT_EQ(m_boxView.CountOf("NotifyStartLiveBegin"), 0u);
}

TEST_F(YqRoomLiveTest, StartErrorWithoutTextShowsTheGeneralTextAndReportsTheCode) {
    Enter();
    // An empty text shows the general StartLiveErr text instead of tips plus suffix, with code
    // 11300, and the report content is the bare code.
    Room()->StartLiveError("", YQ_ERR_SET_CURRENT_LECTURER);
    EXPECT_EQ(m_boxView.CallsOf("ShowStartLiveError"),
              std::vector<std::string>{"ShowStartLiveError(" +
                                       std::string(YqTextLookup::GetInstance()->Str("YqStartLiveErrTip.StartLiveErr")) +
                                       ", 11300)"});
    ASSERT_TRUE(WaitReport("startLive:coreAPI/start_live_failure_set_current_lecturer"));
    EXPECT_EQ(ReportContent("startLive:coreAPI/start_live_failure_set_current_lecturer"), "11300");
    // Outside the room: the report still goes, the view hears nothing.
    Room()->SetRoomState(ENTER_STATE_LEAVING);
    Room()->StartLiveError("x", YQ_ERR_NETWORK);
    EXPECT_EQ(m_boxView.CountOf("ShowStartLiveError"), 1u);
    EXPECT_TRUE(WaitReport("startLive:coreAPI/start_live_failure_network_error"));
}

// Set-teacher replies of 30 with true, or 0 with false, show nothing; only 30 with false shows the
// 11300 error line.
TEST_F(YqRoomLiveTest, SetCurrentTeacherRepliesOfTheEntryChangeNothing) {
    Enter();
    Room()->onSetCurrentTeacher(30, true);
    Room()->onSetCurrentTeacher(0, false);
    EXPECT_EQ(m_boxView.CountOf("ShowStartLiveError"), 0u);
    Room()->onSetCurrentTeacher(30, false);
    EXPECT_EQ(m_boxView.CallsOf("ShowStartLiveError"), std::vector<std::string>{ErrorLine("11300", 11300)});
}

// ---- Backend start ----

TEST_F(YqRoomLiveTest, BackendStartResultsPickBoxReportAndSignal) {
    // Each row gives the backend start result and expects the box type (-1 none), the report key,
    // whether the weak-network toast appears, whether box 39 comes before the row's box, and the
    // 12100 error suffix.
    struct Row {
        int result;
        int box; // -1: none
        const char *key;
        bool weakToast;
        bool box39;
        std::string error; // ShowStartLiveError suffix, "" none
    };
    // Codes with their own box, from 10 to 27115, show only that box. 555 and -5 show the general
    // 12100(code) error, and -5 adds box 39 first. The -4 row comes from hanging replies rather
    // than SetStartCode; it shows the toast and the error but files no coreAPI key of its own.
    const Row rows[] = {
        {0, -1, nullptr, false, false, ""},
        {10, 6, "start_live_params_error", false, false, ""},
        {26100, 7, "start_live_alive_end", false, false, ""},
        {26101, 8, "start_live_revert_live_un_start", false, false, ""},
        {26403, 9, "start_live_access_denied", false, false, ""},
        {27100, 10, "start_live_mixstream_failed", false, false, ""},
        {27103, 11, "start_live_user_un_enter_room", false, false, ""},
        {27111, 12, "start_live_alive_delete", false, false, ""},
        {27115, 13, "start_live_un_main_teacher", false, false, ""},
        {555, -1, "start_live_hv_request_failure", false, false, "12100(555)"},
        {-5, -1, "start_live_hv_request_failure", false, true, "12100(-5)"},
        {-4, -1, nullptr, true, false, "12100(-4)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.result);
        Enter();
        {
            // The failure signal's codes are collected under m_failedMutex, so clearing them takes
            // the same lock.
            std::lock_guard<std::mutex> lock(m_failedMutex);
            m_failedCodes.clear();
        }
        const size_t starts = m_server.CountFor(kStart);
        const size_t hvFailures = ReportCount("startLive:coreAPI/start_live_hv_request_failure");
        const size_t curlFailures = ReportCount("startLive:coreAPI/start_live_curl_request_failure");
        if (row.result == -4) {
            // bHang makes the server hold the reply; three such answers cover every start request
            // of that row.
            BackendResponse hang = BackendResponse::Envelope("{}");
            hang.bHang = true;
            // The request layer tries the first road twice on a time-out.
            m_server.AnswerNext(kStart, hang, 3);
        } else {
            m_live->SetStartCode(row.result);
        }
        StartAndDrain();
        // Hangs are released and the start code reset after draining, so nothing held or scripted
        // carries into the next row.
        m_server.ReleaseHangs();
        m_live->SetStartCode(0);
        // Success takes one start request, a coded failure two (first and second road), and the
        // hanging case three.
        EXPECT_EQ(CountSince(kStart, starts), row.result == 0    ? 1u
                                              : row.result == -4 ? 3u
                                                                 : 2u)
            << "the second road follows a failure";
        if (row.result == 0) {
            ASSERT_TRUE(m_boxView.WaitFor("NotifyStartLiveSuccess", 1, 10000));
            EXPECT_TRUE(FailedCodes().empty());
            continue;
        }
        // Exactly one failure signal is sent, and it carries the backend result code.
        EXPECT_EQ(FailedCodes(), std::vector<int>{row.result});
        EXPECT_EQ(m_boxView.CountOf("NotifyStartLiveSuccess"), 0u);
        // Expected box order is 39 first if the row has it, then the row's own box.
        std::vector<int> boxes;
        if (row.box39) {
            boxes.push_back(39);
        }
        if (row.box >= 0) {
            boxes.push_back(row.box);
        }
        EXPECT_EQ(m_boxView.BoxTypes(), boxes);
        EXPECT_EQ(m_boxView.CountOf("ShowToastStrongMsg"), row.weakToast ? 1u : 0u);
        if (row.weakToast) {
            // The toast comes with a backend-timeout report whose scene is start_live.
            EXPECT_TRUE(WaitReport("mivora:network/network_backend_timeout"));
            EXPECT_EQ(LastReport("mivora:network/network_backend_timeout")["params"]["scene"].string_value(),
                      "start_live");
        }
        if (row.key != nullptr) {
            EXPECT_TRUE(WaitReport(std::string("startLive:coreAPI/") + row.key));
        }
        // Every failed row, whatever its code, adds one curl failure report and one HV failure
        // report.
        EXPECT_TRUE(WaitReport("startLive:coreAPI/start_live_curl_request_failure", curlFailures + 1));
        EXPECT_TRUE(WaitReport("startLive:coreAPI/start_live_hv_request_failure", hvFailures + 1));
        if (row.error.empty()) {
            EXPECT_EQ(m_boxView.CountOf("ShowStartLiveError"), 0u);
        } else {
            EXPECT_EQ(m_boxView.CallsOf("ShowStartLiveError"), std::vector<std::string>{ErrorLine(row.error, 12100)});
        }
        // No failed start leaves the stream permission set.
        EXPECT_EQ(Room()->GetPermission().eStream, 0);
    }
}

TEST_F(YqRoomLiveTest, FirstRoadFailsSecondPassesAndThePollStarts) {
    Enter();
    // Only the first road is refused with 27100; the second road answers normally, so the live
    // starts.
    m_server.AnswerNext(kStart, BackendResponse::Json(R"({"code": 27100})"), 1);
    StartAndDrain();
    ASSERT_TRUE(m_boxView.WaitFor("NotifyStartLiveSuccess", 1, 10000));
    EXPECT_TRUE(WaitReport("startLive:coreAPI/start_live_hv_request_failure"));
    // A first-road failure that the second road recovers shows no box, sends no failure signal and
    // files no curl failure, though the HV failure is still reported.
    EXPECT_TRUE(m_boxView.BoxTypes().empty());
    EXPECT_TRUE(FailedCodes().empty());
    EXPECT_EQ(ReportCount("startLive:coreAPI/start_live_curl_request_failure"), 0u);
}

// ---- Push-state poll ----

TEST_F(YqRoomLiveTest, PushOnTheThirdPollConfirmsAfterThreeSpacedRequests) {
    Enter();
    // The backend answers the push polls with 0, 0, then 1, so the third poll confirms the push.
    m_live->SetPushScript({0, 0, 1});
    const size_t polls = m_server.CountFor(kPushState);
    StartAndDrain();
    ASSERT_TRUE(m_boxView.WaitFor("UpdatePermission(", 1, 15000));
    // The permission update the view receives must carry stream=1.
    EXPECT_EQ(m_boxView.CallsOf("UpdatePermission(")[0].find("stream=1") != std::string::npos, true);
    EXPECT_EQ(Room()->GetPermission().eStream, 1);
    // Pumping 1200 ms after confirmation would show any further poll, so exactly three polls since
    // the baseline prove that it stopped.
    yqtest::PumpFor(1200);
    const auto requests = m_server.RequestsFor(kPushState);
    ASSERT_EQ(requests.size() - polls, 3u) << "the poll stops once the push is confirmed";
    // Consecutive polls on the real timer must be at least 400 ms apart.
    for (size_t i = polls + 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].received - requests[i - 1].received, std::chrono::milliseconds(400));
    }
    ASSERT_TRUE(WaitReport("startLive:coreAPI/stream_push_success"));
    ASSERT_TRUE(WaitReport("alive:common/start_live_definition"));
    // After the push is confirmed, the quality and switch-device requests follow.
    EXPECT_TRUE(yqtest::PumpUntil(
        [this] { return m_server.CountFor(kQuality) >= 1 && m_server.CountFor(kSwitchDevice) >= 1; }));
    EXPECT_EQ(m_boxView.CountOf("ShowStartLiveError"), 0u);
}

TEST_F(YqRoomLiveTest, PollOutcomesAfterTheLimit) {
    // script lists the push states the backend returns in turn, polls is the expected number of
    // poll requests, and error is the required error prefix.
    struct Row {
        const char *name;
        std::vector<int> script;
        size_t polls;
        std::string error; // "" success
        bool stopSent;
    };
    // Eleven polls are made in every row. A push answered on the eleventh still succeeds, while a
    // single 0 serving every poll, or failing requests, end in 12220 or 12210( and send one stop
    // request.
    const Row rows[] = {
        {"ten zeros then pushing", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 11, "", false},
        {"never pushing", {0}, 11, "12220", true},
        {"failing requests", {YqLiveRouteControl::kFail}, 11, "12210(", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Enter();
        m_live->SetPushScript(row.script);
        const size_t polls = m_server.CountFor(kPushState);
        const size_t stops = m_server.CountFor(kStop);
        StartAndDrain();
        if (row.error.empty()) {
            // The start itself sets the stream state; the poll tells the view.
            ASSERT_TRUE(m_boxView.WaitFor("UpdatePermission(", 1, 20000));
            EXPECT_EQ(Room()->GetPermission().eStream, 1);
        } else {
            const std::string line = WaitStartError();
            // Only the prefix is compared, because the 12210 line goes on inside its parentheses.
            EXPECT_EQ(line.rfind("ShowStartLiveError(" + Tips() + row.error, 0), 0u) << line;
            EXPECT_EQ(Room()->GetPermission().eStream, 0);
        }
        // The 700 ms pump shows that no poll runs past the expected count.
        yqtest::PumpFor(700);
        EXPECT_EQ(CountSince(kPushState, polls), row.polls);
        // When a stop is expected it is awaited; otherwise none may have been sent.
        EXPECT_EQ(row.stopSent ? yqtest::PumpUntil([&] { return CountSince(kStop, stops) == 1; })
                               : CountSince(kStop, stops) == 0,
                  true);
    }
}

TEST_F(YqRoomLiveTest, LeavingTheRoomStopsThePoll) {
    Enter();
    // A single 0 keeps the poll going, so only the leave can end it.
    m_live->SetPushScript({0});
    const size_t polls = m_server.CountFor(kPushState);
    StartAndDrain();
    // At least two polls show that the poll is running before the leave comes.
    ASSERT_TRUE(yqtest::PumpUntil([&] { return CountSince(kPushState, polls) >= 2; }));
    LogCapture log;
    Room()->SetRoomState(ENTER_STATE_LEAVING);
    // The leave logs the poll's stop line within 5 s, and no poll follows in the next 1200 ms.
    ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains("停止查询推流状态"); }, 5000));
    const size_t seen = m_server.CountFor(kPushState);
    yqtest::PumpFor(1200);
    EXPECT_EQ(m_server.CountFor(kPushState), seen);
    EXPECT_EQ(m_boxView.CountOf("ShowStartLiveError"), 0u);
}

// Leaving as the host does: the release of the room data stops the poll and
// keeps its timer, the reset after it drops the timer; no poll follows. A
// thread sanitizer that lost track of the timer's cancel wait would take a
// lock as still held after it and report a lock cycle on the reset.
TEST_F(YqRoomLiveTest, ReleaseThenResetAfterThePollStartedEndsIt) {
    Enter();
    m_live->SetPushScript({0});
    const size_t polls = m_server.CountFor(kPushState);
    StartAndDrain();
    ASSERT_TRUE(yqtest::PumpUntil([&] { return CountSince(kPushState, polls) >= 2; }));
    // The count taken right after the release must hold through the reset and the 1200 ms that
    // follow.
    Room()->ReleaseRoomData(false);
    const size_t released = m_server.CountFor(kPushState);
    Room()->ResetLogicData();
    yqtest::PumpFor(1200);
    EXPECT_EQ(m_server.CountFor(kPushState), released);
    EXPECT_EQ(m_boxView.CountOf("ShowStartLiveError"), 0u);
}

TEST_F(YqRoomLiveTest, PushWithoutViewCountsOnceTheLimitPasses) {
    // Without a view, the default backend confirms the push only on the eleventh poll. The push
    // success is still reported and a switch-device request still goes out, while the view records
    // nothing.
    Enter();
    Room()->SetView(nullptr);
    const size_t polls = m_server.CountFor(kPushState);
    StartAndDrain();
    ASSERT_TRUE(WaitReport("startLive:coreAPI/stream_push_success", 1, 20000));
    yqtest::PumpFor(700);
    EXPECT_EQ(CountSince(kPushState, polls), 11u) << "confirmed on the poll past the limit, then stopped";
    EXPECT_TRUE(yqtest::PumpUntil([this] { return m_server.CountFor(kSwitchDevice) >= 1; }));
    EXPECT_TRUE(m_boxView.Calls().empty());
}

// ---- Leaving while the live starts ----

// A leave while a request of the start hangs ends that request: the leave
// returns long before the request's time-outs would (2 s each; the first
// road is tried twice, then the second road), and the start sends nothing
// more, shows nothing and reports that the teacher left.
TEST_F(YqRoomLiveTest, LeavingWhileAStartRequestHangsEndsThatRequest) {
    struct Row {
        const char *path; // never answers
        size_t leaveAt;   // the leave comes once this many of its requests arrived
    };
    // Rows hang the set-teacher, lecturer or start request. kStart with leaveAt 3 leaves on the
    // third start request, which per the comment above is the second road.
    const Row rows[] = {{kSetTeacher, 1}, {kLecturer, 1}, {kStart, 1}, {kStart, 3}};
    // Sum of all requests the start sends, used to prove that none go out after the leave.
    const auto startRequests = [this] {
        return m_server.CountFor(kSetTeacher) + m_server.CountFor(kLecturer) + m_server.CountFor(kStart);
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.path) + " #" + std::to_string(row.leaveAt));
        Enter();
        {
            std::lock_guard<std::mutex> lock(m_failedMutex);
            m_failedCodes.clear();
        }
        BackendResponse hang = BackendResponse::Envelope("{}");
        hang.bHang = true;
        // All of the first leaveAt requests to path hang. For kStart 3, the first two are held
        // until they time out, and the third is held when the leave comes.
        m_server.AnswerNext(row.path, hang, static_cast<int>(row.leaveAt));
        const size_t before = m_server.CountFor(row.path);
        const size_t left = ReportCount("startLive:coreAPI/start_live_button_clicked_failure");
        // StartLive must accept the start; its requests then run while this thread pumps.
        ASSERT_TRUE(Room()->StartLive());
        ASSERT_TRUE(yqtest::PumpUntil([&] { return CountSince(row.path, before) == row.leaveAt; }, 20000));
        const size_t atLeave = startRequests();
        std::atomic<bool> returned{false};
        // The leave runs on its own thread, so this thread can keep pumping while the leave waits
        // for the start task.
        std::thread leaver([&returned] {
            Room()->SetRoomState(ENTER_STATE_LEAVING);
            returned = true;
        });
        // The leave must return within 3 s, well before the held requests' time-outs would add up.
        EXPECT_TRUE(yqtest::PumpUntil([&returned] { return returned.load(); }, 3000))
            << "the leave waited for the hanging request";
        // Releasing the hangs lets a leave that did wait finish, so join cannot block for good.
        m_server.ReleaseHangs();
        ASSERT_TRUE(yqtest::PumpUntil([&returned] { return returned.load(); }, 30000));
        leaver.join();
        // The start task has ended: the leave waited for it.
        EXPECT_EQ(startRequests(), atLeave) << "nothing of the start after the leave";
        EXPECT_TRUE(DrainQueues());
        EXPECT_EQ(m_boxView.CountOf("ShowStartLiveError"), 0u);
        EXPECT_TRUE(m_boxView.BoxTypes().empty());
        EXPECT_EQ(m_boxView.CountOf("ShowToastStrongMsg"), 0u);
        EXPECT_TRUE(FailedCodes().empty());
        // The leave is reported once as a button-clicked failure, whose custom params name the
        // user leaving the room.
        EXPECT_TRUE(WaitReport("startLive:coreAPI/start_live_button_clicked_failure", left + 1));
        EXPECT_NE(LastReport("startLive:coreAPI/start_live_button_clicked_failure")["params"]["custom_params"]
                      .string_value()
                      .find("the user has left the livestream room"),
                  std::string::npos);
    }
}

} // namespace
