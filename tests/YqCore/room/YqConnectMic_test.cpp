// The connect-mic flow of a second teacher in a round-table room: requests
// and their countdown, answers of the join-live request, invitations, stage
// cameras, the connect-mic display at room entry and the take-over check.
#include "ConnectMicFixture.h"

#include "LogCapture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

constexpr const char *kMe = "u_me";
constexpr const char *kMain = "u_main";

class YqConnectMicTest : public yqtest::ConnectMicTest {
protected:
    void SetUp() override {
        m_desc.strOwnUserId = kMe;
        m_desc.strOwnName = "我";
        m_desc.strMainTeacherId = kMain;
        m_desc.bRoundTable = true;
        ConnectMicTest::SetUp();
    }
    static int Mic() { return Room()->GetPermission().eMic; }
    static size_t Sent(const std::string &desc) {
        const auto descs = SentDescs();
        return static_cast<size_t>(std::count(descs.begin(), descs.end(), desc));
    }
    static YqConnectMicUser StageUser(const std::string &id, int sort, int onStage, int role = 1) {
        YqConnectMicUser user;
        user.strUserId = id;
        user.strUserName = "name-" + id;
        user.nSort = sort;
        user.nOnStage = onStage;
        user.nRoleType = role;
        user.nState = 1;
        return user;
    }
    static void SetList(std::initializer_list<YqConnectMicUser> users) {
        YqConnectMicUserMap map;
        for (const YqConnectMicUser &user : users) {
            map[user.strUserId] = user;
        }
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache(map);
    }
};

TEST_F(YqConnectMicTest, RequestSendsStartsTheCountdownAndCancelsOnceAtTheLastTick) {
    ASSERT_TRUE(ConnectMic()->RequestConnectMic(kMain));
    EXPECT_EQ(Mic(), 2);
    EXPECT_EQ(Sent("requestJoinLive"), 1u);
    // The countdown's thread sends first and then changes the record.
    ASSERT_TRUE(yqtest::PumpUntil([] { return Sent("applyCanceled") == 1 && Mic() == 1; }, 20000)) << Mic();
    const auto ticks = m_view.CallsOf("UpdateConnectMicRequestCountdown");
    ASSERT_EQ(ticks.size(), 29u) << "the last tick shows no value";
    EXPECT_EQ(ticks.front(), "UpdateConnectMicRequestCountdown(29, 1)");
    EXPECT_EQ(ticks.back(), "UpdateConnectMicRequestCountdown(1, 29)");
    yqtest::PumpFor(300);
    EXPECT_EQ(m_view.CountOf("UpdateConnectMicRequestCountdown"), 29u) << "no tick after the last";
    EXPECT_EQ(Sent("applyCanceled"), 1u);
}

// A view that starts the countdown again from inside its first update (on
// the old countdown's own thread) and notes when it did and when the last
// update came.
class RestartingView : public HostRoomView {
public:
    void UpdateConnectMicRequestCountdown(int remaining, int elapsed) override {
        HostRoomView::UpdateConnectMicRequestCountdown(remaining, elapsed);
        bool restart = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_last = std::chrono::steady_clock::now();
            restart = !m_restarted;
            if (restart) {
                m_restarted = true;
                m_restart = m_last;
            }
        }
        if (restart) {
            YqConnectMic::GetInstance()->StartRequestConnectMicTimer();
        }
    }
    std::chrono::steady_clock::duration LastAfterRestart() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last - m_restart;
    }

private:
    mutable std::mutex m_mutex;
    bool m_restarted = false;
    std::chrono::steady_clock::time_point m_restart;
    std::chrono::steady_clock::time_point m_last;
};

// Restarted, the countdown runs its full 30 ticks from the restart: the old
// countdown's ticks, were they still counted, would end it at about half.
TEST_F(YqConnectMicTest, ACountdownRestartedFromItsOwnUpdateRunsItsFullLength) {
    RestartingView view;
    struct Detach {
        ~Detach() { YqConnectMic::GetInstance()->Detach(); }
    } detach;
    ConnectMic()->Attach(&view, Room());
    ASSERT_TRUE(ConnectMic()->RequestConnectMic(kMain));
    ASSERT_TRUE(yqtest::PumpUntil([] { return Sent("applyCanceled") == 1; }, 20000));
    // The last update shows 29 ticks of 20 ms since the restart.
    EXPECT_GE(view.LastAfterRestart(), 25 * std::chrono::milliseconds(20));
    EXPECT_EQ(view.CountOf("UpdateConnectMicRequestCountdown"), 30u) << "one before the restart, 29 after";
}

// Leaving the room with a request pending ends its countdown first: no tick
// reaches the view afterwards and its last-tick cancellation is never sent.
TEST_F(YqConnectMicTest, LeavingTheRoomEndsAPendingRequestCountdown) {
    ASSERT_TRUE(ConnectMic()->RequestConnectMic(kMain));
    ASSERT_TRUE(m_view.WaitFor("UpdateConnectMicRequestCountdown", 5, 10000));
    Room()->ReleaseRoomData(false);
    EXPECT_FALSE(ConnectMic()->IsRequestCountdownRunning());
    const size_t ticks = m_view.CountOf("UpdateConnectMicRequestCountdown");
    const size_t imCalls = ImSdkControl::Calls().size();
    // Longer than the rest of the countdown (30 ticks of 20 ms).
    yqtest::PumpFor(900);
    EXPECT_EQ(m_view.CountOf("UpdateConnectMicRequestCountdown"), ticks);
    EXPECT_EQ(Sent("applyCanceled"), 0u);
    EXPECT_EQ(ImSdkControl::Calls().size(), imCalls) << "nothing reaches IM after it was shut down";
}

TEST_F(YqConnectMicTest, FailedRequestStillCountsDownAndKeepsThePermission) {
    ImSdkControl::FailNext("TIMMsgSendMessage", 10007, "refused", ImSdkControl::FailMode::Return);
    EXPECT_FALSE(ConnectMic()->RequestConnectMic(kMain));
    EXPECT_EQ(Mic(), 1);
    EXPECT_TRUE(ConnectMic()->IsRequestCountdownRunning());
    // The main teacher answers: the countdown stops and the request is over.
    ConnectMic()->StopRequestConnectMicTimer();
    EXPECT_FALSE(ConnectMic()->IsRequestCountdownRunning());
    const size_t ticks = m_view.CountOf("UpdateConnectMicRequestCountdown");
    yqtest::PumpFor(200);
    EXPECT_EQ(m_view.CountOf("UpdateConnectMicRequestCountdown"), ticks);
    // Cancelling with the timer stop sends type 2 and goes idle.
    ASSERT_TRUE(ConnectMic()->RequestConnectMic(kMain));
    ASSERT_TRUE(ConnectMic()->CancelRequestConnectMic(true));
    EXPECT_EQ(Mic(), 1);
    EXPECT_FALSE(ConnectMic()->IsRequestCountdownRunning());
}

TEST_F(YqConnectMicTest, JoinLiveAnswersOnlyZeroPutsThisTeacherOnStage) {
    struct Row {
        int ret;
        int mic;
        const char *toast;
    };
    YqTextLookup *text = YqTextLookup::GetInstance();
    const std::vector<Row> rows = {
        {0, 3, "ShowToast(1, "},  {1, 1, "ShowToast(2, "},  {10, 1, "ShowToast(2, "},
        {20, 1, "ShowToast(2, "}, {30, 1, "ShowToast(2, "}, {31, 1, "ShowToast(2, "},
    };
    for (const Row &row : rows) {
        for (int source : {1, 0}) {
            Room()->ModifyPermission([](YqPermission &p) { p.eMic = 2; }, false);
            m_view.Clear();
            ConnectMic()->onJoinLiveV2(row.ret, source);
            if (source != 0) {
                EXPECT_EQ(Mic(), 2) << row.ret << ": another caller's answer changes nothing";
                EXPECT_TRUE(m_view.Calls().empty()) << row.ret;
                continue;
            }
            EXPECT_EQ(Mic(), row.mic) << row.ret;
            const auto toasts = m_view.CallsOf(row.toast);
            ASSERT_EQ(toasts.size(), 1u) << row.ret << testing::PrintToString(m_view.Calls());
            const char *key = row.ret == 0    ? "YqConnectMic.YouAreOnConnectMic"
                              : row.ret == 30 ? "YqCommon.ConnectMicUserFullTips"
                                              : "YqToast.OperationFailedTryAgain";
            EXPECT_NE(toasts[0].find(text->Str(key)), std::string::npos) << row.ret << " " << toasts[0];
        }
    }
}

TEST_F(YqConnectMicTest, AcceptingAnInvitationNeedsASeat) {
    // Six on stage: refused, nothing sent.
    for (int i = 0; i < 5; ++i) {
        m_room->AddUser("u_t" + std::to_string(i), "t", 1, true);
    }
    ASSERT_TRUE(YqNetworkManager::GetInstance()->GetConnectMicUserListSync());
    ASSERT_EQ(YqLiveRoomCache::GetInstance()->GetOnStageUserCount(), 6);
    EXPECT_FALSE(ConnectMic()->AgreeConnectMicInvite(kMain));
    EXPECT_EQ(Sent("agreeJoinLive"), 0u);
    // Five: the own stage time starts (join_live) before type 3 goes out.
    m_room->SetOnStage("u_t0", false);
    ASSERT_TRUE(YqNetworkManager::GetInstance()->GetConnectMicUserListSync());
    EXPECT_TRUE(ConnectMic()->AgreeConnectMicInvite(kMain));
    EXPECT_EQ(Sent("agreeJoinLive"), 1u);
    EXPECT_EQ(WaitRequests(Gateway("_live_client/v2/join_live"), 1).size(), 1u);
}

TEST_F(YqConnectMicTest, RolesDecideWhatIsSent) {
    using Role = YqCommonDef::USER_ROLE_TPYE;
    EXPECT_FALSE(ConnectMic()->AgreeConnectMicRequest("u_x", YqCommonDef::USER_ROLE_STUDENT));
    EXPECT_FALSE(ConnectMic()->MainTeacherRefuseConnectMic("u_x", YqCommonDef::USER_ROLE_STUDENT));
    EXPECT_FALSE(ConnectMic()->CancelInviteConnectMic("u_x", YqCommonDef::USER_ROLE_STUDENT));
    EXPECT_TRUE(SentDescs().empty());
    ConnectMic()->OthersQuitLiveSuccessCallback("u_x", YqCommonDef::USER_ROLE_STUDENT);
    ConnectMic()->OthersQuitLiveSuccessCallback("u_y", static_cast<Role>(3));
    EXPECT_EQ(SentDescs(), std::vector<std::string>{"closeConn"});
    // Another user without kicking: no request.
    EXPECT_TRUE(ConnectMic()->EndConnectMic("u_x", YqCommonDef::USER_ROLE_TEACHER, false, ""));
    Settle();
    EXPECT_EQ(m_server.CountFor(Gateway("_live_client/v2/quit_live")), 0u);
    EXPECT_TRUE(ConnectMic()->EndConnectMic(kMe, YqCommonDef::USER_ROLE_TEACHER, false, "ev"));
    EXPECT_EQ(WaitRequests(Gateway("_live_client/v2/quit_live"), 1).size(), 1u);
}

TEST_F(YqConnectMicTest, RemoteCameraOnStageAndTheSpeakerTipOnce) {
    RtcEngineControl::ClearCalls();
    GetRtcInstance()->SetCurrentDeviceVolume(DEVICE_TYPE_SPEAKER, 0);
    ASSERT_TRUE(ConnectMic()->StartConnectMic("u_other", false));
    ASSERT_TRUE(ConnectMic()->StartConnectMic("u_third", false));
    // Counted over the process: a repeated run of this test finds the tip spent.
    static size_t tipsInProcess = 0;
    tipsInProcess += m_view.CountOf("ShowToastStrongMsg");
    EXPECT_EQ(tipsInProcess, 1u) << "once in the life of the process";
    ASSERT_TRUE(RtcEngineControl::WaitIdle());
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("startRemoteView(u_other").size(), 1u);
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("muteRemoteAudio(u_other, false").size(), 1u);
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("setRemoteVideoRenderCallback(u_other").size(), 1u);
    // Taken off as another teacher: the remote view stops, the audio is muted, eMic stays.
    Room()->ModifyPermission([](YqPermission &p) { p.eMic = 3; }, false);
    ConnectMic()->RemoveConnectMicCamera("u_other", false);
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("stopRemoteView(u_other").size(), 1u);
    EXPECT_EQ(RtcEngineControl::CallsStartingWith("muteRemoteAudio(u_other, true").size(), 1u);
    EXPECT_EQ(Mic(), 3);
    // The main teacher removing a camera goes idle itself.
    Room()->ModifyPermission([](YqPermission &p) { p.eRole = 2; }, false);
    ConnectMic()->RemoveConnectMicCamera("u_third", true);
    EXPECT_EQ(Mic(), 1);
    // Without a view nothing starts.
    ConnectMic()->Detach();
    EXPECT_FALSE(ConnectMic()->StartConnectMic("u_other", false));
}

TEST_F(YqConnectMicTest, ConnectMicDisplayEdgeCases) {
    Cache *cache = Cache::GetInstance();
    struct Row {
        const char *name;
        std::function<void()> setUp;
        std::vector<std::string> tasks; // engine and RTC tasks posted, in order
        const char *reorder;            // the users reaching the reorder, or null when none
    };
    const std::vector<Row> rows = {
        {"empty list", [] { SetList({}); }, {}, nullptr},
        {"no round table, own entry off stage",
         [&] {
             cache->Set("YqRoomConfigCache.nIsRoundTableOn", 0);
             SetList({StageUser(kMain, 1, 1, 0), StageUser(kMe, 2, 0)});
         },
         {},
         nullptr},
        {"round table guest, main teacher off stage",
         [&] {
             cache->Set("YqRoomConfigCache.nIsRoundTableOn", 1);
             SetList({StageUser(kMain, 1, 0, 0), StageUser("u_b", 2, 1)});
         },
         {"RoomInitConnectMicDisplay", "按台上连麦顺序重排序"},
         "users "},
        {"round table guest, main teacher on stage",
         [&] {
             SetList({StageUser(kMain, 1, 1, 0), StageUser(kMe, 2, 1), StageUser("u_c", 3, 0)});
         },
         {},
         "users u_main,u_me"},
        {"main teacher whose own entry is off stage; same orders keep one",
         [&] {
             cache->Set("YqRoomConfigCache.bIsMainTeacher", true);
             SetList({StageUser(kMe, 1, 0, 0), StageUser("u_b", 2, 1), StageUser("u_c", 2, 1)});
         },
         {},
         nullptr},
    };
    for (const Row &row : rows) {
        LogCapture log;
        row.setUp();
        Room()->InitConnectMicDisplay();
        ASSERT_TRUE(DrainQueues());
        for (const std::string &task : row.tasks) {
            EXPECT_TRUE(log.Contains("->[" + task + "]")) << row.name << ": " << task;
        }
        if (row.reorder == nullptr) {
            if (std::string(row.name).find("same orders") == std::string::npos) {
                for (const char *task : {"->[添加", "->[RoomInitConnectMicDisplay]", "->[按台上连麦顺序重排序]"}) {
                    EXPECT_FALSE(log.Contains(task)) << row.name << ": " << task;
                }
            } else {
                EXPECT_TRUE(log.Contains("->[添加本地摄像头]")) << row.name;
                EXPECT_TRUE(log.Contains("ReorderLinkMicItem(users u_me,u_c)") ||
                            log.Contains("ReorderLinkMicItem(users u_me,u_b)"))
                    << row.name << log.All();
            }
        } else {
            EXPECT_TRUE(log.Contains(std::string("ReorderLinkMicItem(") + row.reorder + ")")) << row.name;
        }
    }
    EXPECT_TRUE(RtcEngineControl::CallsStartingWith("muteRemoteAudio(u_main, false").size() >= 1u);
}

TEST_F(YqConnectMicTest, SmallChecksAroundTheStage) {
    Room()->ModifyPermission([](YqPermission &p) { p.eMic = 2; }, false);
    EXPECT_TRUE(Room()->CheckIsRequestingConnectMic());
    Room()->ModifyPermission([](YqPermission &p) { p.eMic = 3; }, false);
    EXPECT_FALSE(Room()->CheckIsRequestingConnectMic());
    EXPECT_TRUE(Room()->CheckSideBarInitialization());
    // Round table: true without asking the backend.
    const std::string rush = "/_alive/client/to_rush_start_live";
    EXPECT_TRUE(Room()->NoRoundTableTickTeacher());
    EXPECT_EQ(m_server.CountFor(rush), 0u);
    // Without round table the backend's answer decides.
    Cache::GetInstance()->Set("YqRoomConfigCache.nIsRoundTableOn", 0);
    EXPECT_TRUE(Room()->NoRoundTableTickTeacher());
    m_server.Answer(rush, yqbackend::BackendResponse::Envelope(R"({"is_successful": 0})"));
    EXPECT_FALSE(Room()->NoRoundTableTickTeacher());
    m_server.Answer(rush, yqbackend::BackendResponse::Text("oops", 500));
    EXPECT_FALSE(Room()->NoRoundTableTickTeacher());
    EXPECT_EQ(m_server.CountFor(rush), 3u);
}

// Starts, stops, ticks and a detach from four threads: one countdown at most,
// never a timer destroyed twice or from its own thread.
TEST_F(YqConnectMicTest, ConcurrentCountdownStartStopTickDetach) {
    YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "ConnectMicTickMs", 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop) {
            ConnectMic()->StartRequestConnectMicTimer();
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            ConnectMic()->StopRequestConnectMicTimer();
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            ConnectMic()->Detach();
            ConnectMic()->Attach(&m_view, Room());
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            ConnectMic()->IsRequestCountdownRunning();
        }
    });
    yqtest::PumpFor(1500);
    stop = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    ConnectMic()->StopRequestConnectMicTimer();
    EXPECT_FALSE(ConnectMic()->IsRequestCountdownRunning());
    const size_t ticks = m_view.CountOf("UpdateConnectMicRequestCountdown");
    yqtest::PumpFor(100);
    EXPECT_EQ(m_view.CountOf("UpdateConnectMicRequestCountdown"), ticks) << "a stopped countdown never ticks";
}

// A countdown stopped or restarted from its own tick (the view or a
// cancellation called back there) keeps its timer only until that tick has
// returned; a restart keeps the new countdown running.
TEST_F(YqConnectMicTest, ATimerStoppedOrRestartedFromItsOwnTickIsReleased) {
    class TickingView : public HostRoomView {
    public:
        void UpdateConnectMicRequestCountdown(int remaining, int elapsed) override {
            HostRoomView::UpdateConnectMicRequestCountdown(remaining, elapsed);
            // Done once the action returned: a check of the timers before
            // then could still count the old one alone.
            if (elapsed == 2 && !started.exchange(true)) {
                action();
                acted = true;
            }
        }
        std::function<void()> action;
        std::atomic<bool> started{false};
        std::atomic<bool> acted{false};
    };
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restarted" : "stopped");
        ConnectMic()->StopRequestConnectMicTimer();
        ASSERT_TRUE(yqtest::PumpUntil([] { return YqConnectMic::LiveCountdownTimers() == 0; }));
        TickingView view;
        view.action = [restart] {
            if (restart) {
                ConnectMic()->StartRequestConnectMicTimer();
            } else {
                ConnectMic()->StopRequestConnectMicTimer();
            }
        };
        ConnectMic()->Attach(&view, Room());
        ConnectMic()->StartRequestConnectMicTimer();
        ASSERT_TRUE(yqtest::PumpUntil([&view] { return view.acted.load(); }));
        EXPECT_TRUE(yqtest::PumpUntil([restart] { return YqConnectMic::LiveCountdownTimers() == (restart ? 1 : 0); }))
            << YqConnectMic::LiveCountdownTimers();
        EXPECT_EQ(ConnectMic()->IsRequestCountdownRunning(), restart);
        if (restart) {
            const size_t ticks = view.CountOf("UpdateConnectMicRequestCountdown");
            EXPECT_TRUE(yqtest::PumpUntil([&] { return view.CountOf("UpdateConnectMicRequestCountdown") > ticks; }))
                << "the new countdown ticks";
        }
        ConnectMic()->Detach();
        EXPECT_EQ(YqConnectMic::LiveCountdownTimers(), 0);
        ConnectMic()->Attach(&m_view, Room());
    }
}

// A tick of the old countdown that is due while a restart replaces it waits
// for the countdown's lock and then finds itself replaced: it shows nothing.
// The new countdown's first tick is a minute away, so a "29, 1" shown before
// the restart returns can only be the old countdown counting for the new one.
// The restart lands at a different point of the old 1 ms tick each round.
TEST_F(YqConnectMicTest, ATickOfAReplacedCountdownShowsNothing) {
    using Clock = std::chrono::steady_clock;
    YqConfig *config = YqConfig::GetInstance();
    for (int round = 0; round < 600; ++round) {
        config->SetInt(YqConfig::YqCONFIG_APP, "Basic", "ConnectMicTickMs", 1);
        m_view.Clear();
        ConnectMic()->StartRequestConnectMicTimer();
        ASSERT_TRUE(m_view.WaitFor("UpdateConnectMicRequestCountdown(29, 1)", 1, 5000));
        const Clock::time_point restartAt = Clock::now() + std::chrono::microseconds(50 * (round % 24));
        while (Clock::now() < restartAt) {
        }
        config->SetInt(YqConfig::YqCONFIG_APP, "Basic", "ConnectMicTickMs", 60000);
        m_view.Clear();
        ConnectMic()->StartRequestConnectMicTimer();
        ASSERT_EQ(m_view.CountOf("UpdateConnectMicRequestCountdown(29, 1)"), 0u) << "round " << round;
    }
    ConnectMic()->StopRequestConnectMicTimer();
}

// The list timer ticks while it is stopped and the session ends.
TEST_F(YqConnectMicTest, ConcurrentListTickStopAndUninit) {
    YqImLogic *im = YqImLogic::GetInstance();
    im->UninitIm();
    YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "OnlineListFirstMs", 1);
    YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "OnlineListPeriodMs", 1);
    for (int round = 0; round < 3; ++round) {
        LogCapture log;
        ASSERT_EQ(im->InitIm(), 0);
        im->Attach(&m_view, Room());
        ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains("模拟发送IM"); }, 10000)) << round;
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            while (!stop) {
                im->StopUpdateConnectList();
            }
        });
        yqtest::PumpFor(50);
        im->UninitIm();
        stop = true;
        stopper.join();
        EXPECT_FALSE(im->GetIsOnline());
    }
}

// A second teacher goes on stage, then the main teacher leaves it, as the
// platform's list pushes tell this client. Without a round table the view
// hears after each change who the other live teacher is; with one only the
// main teacher's arrivals and departures count.
class StageChangesTest : public YqConnectMicTest {
protected:
    void Run(int roundTable) {
        LogCapture log;
        Cache::GetInstance()->Set("YqRoomConfigCache.nIsRoundTableOn", roundTable);
        Room()->ModifyPermission([roundTable](YqPermission &p) { p.liveType = roundTable == 1 ? 1 : 2; }, false);
        m_view.Clear();
        m_room->AddUser("u_peer", "同事", 1, true);
        m_room->PushUpdate();
        ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains(">>> 刷新列表结束"); }, 15000)) << log.All();
        ASSERT_TRUE(m_room->SetOnStage(kMain, false));
        m_room->PushUpdate();
        ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Count(">>> 刷新列表结束") >= 2; }, 15000)) << log.All();
        m_leaveLogs = log.Count("Round Tabel Main Teacher Leave Room.");
    }
    size_t m_leaveLogs = 0;
};

TEST_F(StageChangesTest, WithoutRoundTableTheViewLearnsTheOtherLiveTeacher) {
    Run(0);
    const auto calls = m_view.CallsOf("UpdateNoRoundTableTeacherLiving");
    ASSERT_EQ(calls.size(), 2u);
    // Both teachers on stage: either is the other live teacher.
    EXPECT_TRUE(calls[0] == "UpdateNoRoundTableTeacherLiving(同事, true)" ||
                calls[0] == "UpdateNoRoundTableTeacherLiving(王老师, true)")
        << calls[0];
    EXPECT_EQ(calls[1], "UpdateNoRoundTableTeacherLiving(同事, true)");
    EXPECT_EQ(m_leaveLogs, 0u);
}

TEST_F(StageChangesTest, WithRoundTableOnlyTheMainTeacherCounts) {
    Run(1);
    EXPECT_EQ(m_view.CountOf("UpdateNoRoundTableTeacherLiving"), 0u);
    EXPECT_EQ(m_leaveLogs, 1u);
    EXPECT_EQ(Room()->GetPermission().eStage, 3);
}

} // namespace
