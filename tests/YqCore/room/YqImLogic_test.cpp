// The room's IM session against the IM stand-in: start and failures, login
// retries, group joins, network states and the message thread's order.
#include "RoomTestFixture.h"

#include "Collector.h"
#include "LogCapture.h"

#include <algorithm>

namespace {

// Same global environment registration as in the handling tests.
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

// Collects every login result through the callback. TearDown ends the session and removes the
// callback, so the next test starts with no session and no stale listener.
class YqImLogicTest : public yqtest::RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        Im()->SetImLoginResultCallback([this](IMLoginStatus status) { m_results.Add(status); });
    }
    void TearDown() override {
        Im()->UninitIm();
        Im()->SetImLoginResultCallback(nullptr);
        RoomTest::TearDown();
    }
    static YqImLogic *Im() { return YqImLogic::GetInstance(); }
    // Creates both groups the session joins, so both joins can succeed.
    static void CreateRoomGroups() {
        ImSdkControl::CreateGroup("@TGS#aroom1");
        ImSdkControl::CreateGroup("3001");
    }
    // Sets the backend and RTC init flags; the tests below show that messages are held until these
    // are set.
    static void EnterRoom() {
        Room()->SetInitFlag(INIT_ROOM_BACKEND, true);
        Room()->SetInitFlag(INIT_ROOM_RTC, true);
    }
    // Starts the session with the view attached and waits for the login result.
    void StartLoggedIn() {
        ASSERT_EQ(Im()->InitIm(), 0);
        Im()->Attach(&m_view, Room());
        ASSERT_TRUE(m_results.WaitFor(1, std::chrono::seconds(10)));
    }

    Collector<IMLoginStatus> m_results;
};

TEST_F(YqImLogicTest, InitFailureRegistersNothingAndStartsNoThread) {
    // The next TIMInit returns 6017. InitIm passes that code on, never calls TIMLogin, reports the
    // failure and leaves status 3.
    ImSdkControl::FailNext("TIMInit", 6017, "init refused", ImSdkControl::FailMode::Return);
    EXPECT_EQ(Im()->InitIm(), 6017);
    EXPECT_TRUE(ImSdkControl::CallsOf("TIMLogin").empty());
    ASSERT_TRUE(WaitReport("startLive:im/tim_init_failure"));
    EXPECT_EQ(Im()->GetImLoginStatus(), 3);
    // Nothing runs: a second start is accepted.
    EXPECT_EQ(Im()->InitIm(), 0);
}

TEST_F(YqImLogicTest, LoginSucceedsOnceAndASecondStartIsRefused) {
    LogCapture log;
    StartLoggedIn();
    EXPECT_EQ(m_results.Items(), std::vector<IMLoginStatus>{IM_LOGIN_STATUS_LOGGED_IN});
    EXPECT_EQ(Im()->GetImLoginStatus(), 1);
    EXPECT_EQ(ImSdkControl::ClientUserId(), "u_room_teacher");
    // InitIm returns -1 while a session runs, and TIMInit is still called only once.
    EXPECT_EQ(Im()->InitIm(), -1) << "a running session is left alone";
    EXPECT_EQ(ImSdkControl::CallsOf("TIMInit").size(), 1u);
    Im()->UninitIm();
    EXPECT_EQ(Im()->GetImLoginStatus(), 3);
    EXPECT_EQ(ImSdkControl::ClientUserId(), "");
    // The user signature must not appear anywhere in the log.
    EXPECT_FALSE(log.Contains("SIG-ROOM-1")) << "the user signature is never logged";
}

TEST_F(YqImLogicTest, FourFailedLoginsRetryThreeTimesThenReportFailureEachRoom) {
    // ImSdkControl now requires another signature, so every login fails. Over two rooms each
    // session makes one login and three retries, 4 TIMLogin calls, which shows the retry count
    // starts again per session.
    ImSdkControl::SetRequiredUserSig("SIG-OTHER");
    for (int room = 0; room < 2; ++room) {
        m_results.Clear();
        ImSdkControl::ClearCalls();
        ASSERT_EQ(Im()->InitIm(), 0);
        ASSERT_TRUE(m_results.WaitFor(1, std::chrono::seconds(10)));
        EXPECT_EQ(m_results.Items(), std::vector<IMLoginStatus>{IM_LOGIN_STATUS_FAILED}) << room;
        EXPECT_EQ(Im()->GetImLoginStatus(), 2);
        EXPECT_EQ(ImSdkControl::CallsOf("TIMLogin").size(), 4u) << "one login and three retries, room " << room;
        Im()->UninitIm();
    }
}

TEST_F(YqImLogicTest, RefusedLoginCallsAreReported) {
    // The TIMLogin call itself returns 6014. InitIm still returns 0 and the failure is reported,
    // but the result callback is not called.
    ImSdkControl::FailNext("TIMLogin", 6014, "refused", ImSdkControl::FailMode::Return);
    EXPECT_EQ(Im()->InitIm(), 0) << "the session runs on";
    ASSERT_TRUE(WaitReport("startLive:im/tim_login_failure"));
    EXPECT_TRUE(m_results.Items().empty());
}

// The room group always exists and is joined. Whether group 3001 exists decides the report:
// success with code "0" when it does, failure otherwise.
TEST_F(YqImLogicTest, GroupJoinResultsReportOnTheSecondAnswer) {
    struct Case {
        bool roomGroup;
        const char *report;
    };
    for (const Case &c :
         {Case{true, "startLive:im/tim_join_group_success"}, Case{false, "startLive:im/tim_join_group_failure"}}) {
        // Clears ImSdkControl between cases, so the second case starts without group 3001.
        ImSdkControl::Reset();
        ImSdkControl::CreateGroup("@TGS#aroom1");
        if (c.roomGroup) {
            ImSdkControl::CreateGroup("3001");
        }
        m_results.Clear();
        StartLoggedIn();
        ASSERT_TRUE(WaitReport(c.report)) << c.report;
        const json11::Json params = LastReport(c.report)["params"];
        EXPECT_EQ(params["code"].string_value() == "0", c.roomGroup) << params.dump();
        const std::vector<std::string> members = ImSdkControl::GroupMembers("@TGS#aroom1");
        EXPECT_NE(std::find(members.begin(), members.end(), "u_room_teacher"), members.end());
        Im()->UninitIm();
    }
    EXPECT_EQ(ReportCount("startLive:im/tim_join_group_success"), 1u);
    EXPECT_EQ(ReportCount("startLive:im/tim_join_group_failure"), 1u);
}

TEST_F(YqImLogicTest, NetworkStatesReachTheViewAndTheReports) {
    CreateRoomGroups();
    StartLoggedIn();
    m_view.Clear();
    // Disconnected sets the view to false. Connect failed and connecting leave the view alone, and
    // connected sets it to true, so two view calls in all.
    ImSdkControl::SetNetworkStatus(kImSdkNetworkDisconnected, 1, "down");
    ASSERT_TRUE(m_view.WaitFor("UpdateImConnectState(false)", 1, 5000));
    ImSdkControl::SetNetworkStatus(kImSdkNetworkConnectFailed, 2, "failed");
    ImSdkControl::SetNetworkStatus(kImSdkNetworkConnecting, 0, "");
    ImSdkControl::SetNetworkStatus(kImSdkNetworkConnected, 0, "");
    ASSERT_TRUE(m_view.WaitFor("UpdateImConnectState(true)", 1, 5000));
    ASSERT_TRUE(WaitReport("startLive:im/tim_state_connected_failed"));
    EXPECT_TRUE(WaitReport("startLive:im/tim_state_disconnected"));
    EXPECT_EQ(ReportCount("startLive:im/tim_state_disconnected"), 1u);
    EXPECT_EQ(m_view.CountOf("UpdateImConnectState"), 2u) << "status 3 and 2 leave the view alone";
}

TEST_F(YqImLogicTest, MessagesWaitForTheEnterFlagAndArriveInOrder) {
    StartLoggedIn();
    // "not json" reaches the view as null, in its arrival position.
    for (const char *text : {R"({"n": 1})", "not json", R"({"n": 3})"}) {
        ImSdkControl::DeliverRaw(text);
    }
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    // Waits 300 ms after ImSdkControl is idle, so held messages would have shown by now if they
    // were not held.
    yqtest::PumpFor(300);
    EXPECT_EQ(m_view.CountOf("NotifyImMessage"), 0u) << "held until the room is entered";
    // Once both flags are set, the held messages and the new one arrive in the order received.
    EnterRoom();
    ImSdkControl::DeliverRaw(R"({"n": 4})");
    ASSERT_TRUE(m_view.WaitFor("NotifyImMessage", 4, 5000));
    EXPECT_EQ(m_view.CallsOf("NotifyImMessage"),
              (std::vector<std::string>{R"(NotifyImMessage({"n": 1}))", "NotifyImMessage(null)",
                                        R"(NotifyImMessage({"n": 3}))", R"(NotifyImMessage({"n": 4}))"}));
}

// The SDK's null text and a call without user data: the first reaches the
// view as the JSON null in its place, the second is not queued at all.
TEST_F(YqImLogicTest, NullTextArrivesAsNullAndCallsWithoutInstanceAreIgnored) {
    StartLoggedIn();
    EnterRoom();
    // The second argument is the instance: nullptr drops the message, while a null text or ""
    // arrives as null.
    YqImLogic::ReceiveImMessage(R"({"n": 1})", Im());
    YqImLogic::ReceiveImMessage(R"({"n": 2})", nullptr);
    YqImLogic::ReceiveImMessage(nullptr, Im());
    YqImLogic::ReceiveImMessage("", Im());
    YqImLogic::ReceiveImMessage(R"([{"n": 5}])", Im());
    // In order: a queued second message would stand in the first four.
    ASSERT_TRUE(m_view.WaitFor("NotifyImMessage", 4, 5000));
    EXPECT_EQ(m_view.CallsOf("NotifyImMessage"),
              (std::vector<std::string>{R"(NotifyImMessage({"n": 1}))", "NotifyImMessage(null)",
                                        "NotifyImMessage(null)", R"(NotifyImMessage([{"n": 5}]))"}));
}

TEST_F(YqImLogicTest, LeavingStateEndsTheMessageThreadAndDropsTheQueue) {
    LogCapture log;
    StartLoggedIn();
    EnterRoom();
    ImSdkControl::DeliverRaw(R"({"n": 1})");
    ASSERT_TRUE(m_view.WaitFor("NotifyImMessage", 1, 5000));
    // Leaving ends the message thread, so message 2 never reaches the view.
    Room()->SetRoomState(ENTER_STATE_LEAVING);
    ImSdkControl::DeliverRaw(R"({"n": 2})");
    ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains("HandleMsgThread] ---> end"); }, 5000)) << log.All();
    EXPECT_EQ(m_view.CountOf("NotifyImMessage"), 1u);
    Im()->UninitIm(); // joins the finished thread
    EXPECT_EQ(Im()->GetImLoginStatus(), 3);
}

} // namespace
