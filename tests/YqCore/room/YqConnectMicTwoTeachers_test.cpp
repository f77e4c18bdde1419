// Two teachers end to end: this client and a scripted teacher client meet in
// a round-table room over the IM stand-in's server, the RTC stand-in and the
// backend's connect-mic room.
#include "ConnectMicFixture.h"

#include "LogCapture.h"

namespace {

const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

constexpr int kWaitMs = 15000;

class TwoTeachersTest : public yqtest::ConnectMicTest {
protected:
    bool WaitRtc(const std::string &prefix, size_t count = 1) {
        return yqtest::PumpUntil([&] { return RtcEngineControl::CallsStartingWith(prefix).size() >= count; }, kWaitMs);
    }
    static int Mic() { return Room()->GetPermission().eMic; }
    // Waits for the peer's message while this thread's queued signals run.
    static json11::Json WaitPeer(ScriptedTeacher &peer, const std::string &desc) {
        json11::Json payload;
        yqtest::PumpUntil(
            [&] {
                payload = peer.WaitFor(desc, 20);
                return !payload.is_null();
            },
            kWaitMs);
        return payload;
    }
};

// This client is the main teacher; the scripted teacher asks for the stage.
class MainTeacherSide : public TwoTeachersTest {
protected:
    void SetUp() override {
        m_desc.bRoundTable = true; // this client u_teacher is the main teacher
        TwoTeachersTest::SetUp();
    }
};

TEST_F(MainTeacherSide, PeerAsksIsAgreedGoesOnStageIsMutedAndLeaves) {
    LogCapture log;
    ScriptedTeacher peer("u_peer", "同事", m_room, m_desc);
    ASSERT_TRUE(peer.Join());
    RtcEngineControl::ClearCalls();

    // join -> request: the main teacher's view lists it.
    ASSERT_TRUE(peer.RequestStage());
    ASSERT_TRUE(m_view.WaitFor("ShowConnectMicRequest(u_peer->u_teacher, 1)", 1, kWaitMs));

    // agree -> the peer goes on stage -> this client pulls its picture.
    ASSERT_TRUE(ConnectMic()->AgreeConnectMicRequest("u_peer", YqCommonDef::USER_ROLE_TEACHER));
    ASSERT_FALSE(WaitPeer(peer, "agreeOthersJoinLive").is_null());
    EXPECT_TRUE(peer.OnStage());
    ASSERT_TRUE(m_view.WaitFor("UpdateUserOnStage(u_peer, 同事)", 1, kWaitMs));
    ASSERT_TRUE(WaitRtc("startRemoteView(u_peer"));
    EXPECT_TRUE(WaitRtc("muteRemoteAudio(u_peer, false"));
    EXPECT_TRUE(WaitRtc("setRemoteVideoRenderCallback(u_peer"));
    ASSERT_TRUE(DrainQueues());
    EXPECT_TRUE(log.Contains("Add camera to scene, userId = u_peer, isLocalCamera = 0")) << "the camera task ran";

    // muted by this client: the backend switch, then the stage list's microphone task.
    YqSwitchDeviceParam param;
    param.strUserId = "u_teacher";
    param.strTargetUserId = "u_peer";
    param.nMicOn = 0;
    const json11::Json body = json11::Json::object{{"app_id", "app1"},
                                                   {"alive_id", "l_room1"},
                                                   {"user_id", "u_teacher"},
                                                   {"target_user_id", "u_peer"},
                                                   {"mic_on", 0}};
    YqNetworkManager::GetInstance()->SwitchDeviceV3(body.dump(), SWITCH_DEVICE_SYNC, param, false, "mute");
    const auto switches = WaitRequests(Gateway("_live_client/v3/switch_device"), 1);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(ParseBody(switches[0])["mic_on"].int_value(), 0);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains("->[USER_CHANGE_TYPE_MIC_SWITCH]"); }, kWaitMs))
        << log.All();
    EXPECT_EQ(m_room->User("u_peer")["mic_on"].int_value(), 0);

    // it leaves: picture and sound stop, the view hears of it.
    peer.Leave();
    ASSERT_TRUE(m_view.WaitFor("UpdateUserOffStage(u_peer, 同事)", 1, kWaitMs));
    EXPECT_TRUE(WaitRtc("stopRemoteView(u_peer"));
    EXPECT_TRUE(WaitRtc("muteRemoteAudio(u_peer, true"));
    ASSERT_TRUE(DrainQueues());
    EXPECT_TRUE(log.Contains("删除连麦摄像头源")) << "the camera removal task";
    EXPECT_EQ(Mic(), 1);
}

TEST_F(MainTeacherSide, OwnEntryDroppedOutShowsTheLeaveNoticeAndStopsTheList) {
    // The backend lists this client with state 0; the platform says the list changed.
    m_room->SetField("u_teacher", "state", 0);
    m_room->PushUpdate();
    ASSERT_TRUE(m_view.WaitFor("ShowSelfLeaveRoom", 1, kWaitMs));
    EXPECT_TRUE(WaitReport("startLive:messagebox/message_box_net_failure"));
    EXPECT_EQ(LastReport("startLive:messagebox/message_box_net_failure")["params"]["error"].string_value(),
              "Network connection failed.");
    EXPECT_FALSE(YqImLogic::GetInstance()->GetIsOnline());
}

// This client is a second teacher; the scripted teacher is the main teacher.
class SecondTeacherSide : public TwoTeachersTest {
protected:
    void SetUp() override {
        m_desc.strOwnUserId = "u_me";
        m_desc.strOwnName = "我";
        m_desc.strMainTeacherId = "u_main";
        m_desc.strMainTeacherName = "主讲";
        m_desc.bRoundTable = true;
        TwoTeachersTest::SetUp();
        m_room->AddUser("u_stu", "学员", 2, false);
        // The user-interface program relays the quit answer to the follow-ups.
        m_quit = QObject::connect(
            YqNetworkManager::GetInstance(), &YqNetworkManager::sigQuitLiveV2, m_context.get(),
            [](int ret, const std::string &dest, YqCommonDef::USER_ROLE_TPYE role, const std::string &) {
                if (ret != 0) {
                    return;
                }
                if (dest == Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId")) {
                    YqConnectMic::GetInstance()->SelfQuitLiveSuccessCallback(dest);
                } else {
                    YqConnectMic::GetInstance()->OthersQuitLiveSuccessCallback(dest, role);
                }
            });
    }
    void TearDown() override {
        QObject::disconnect(m_quit);
        TwoTeachersTest::TearDown();
    }
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    QMetaObject::Connection m_quit;
};

TEST_F(SecondTeacherSide, RequestIsAgreedThenOnlyTheMainTeacherCanEndIt) {
    ScriptedTeacher main("u_main", "主讲", m_room, m_desc);
    ASSERT_TRUE(main.Join());

    // The request and its countdown.
    ASSERT_TRUE(ConnectMic()->RequestConnectMic("u_main"));
    EXPECT_EQ(Mic(), 2);
    const json11::Json request = WaitPeer(main, "requestJoinLive");
    ASSERT_FALSE(request.is_null());
    EXPECT_EQ(request["teacherId"].string_value(), "u_me");
    ASSERT_TRUE(m_view.WaitFor("UpdateConnectMicRequestCountdown(29, 1)", 1, kWaitMs));

    // Agreed: join_live, on stage.
    ASSERT_TRUE(main.Send("agreeOthersJoinLive", "u_me"));
    ASSERT_TRUE(m_view.WaitFor("SetParfaitScene(ConnectMic)", 1, kWaitMs));
    EXPECT_FALSE(ConnectMic()->IsRequestCountdownRunning());
    EXPECT_EQ(WaitRequests(Gateway("_live_client/v2/join_live"), 1).size(), 1u);
    ASSERT_TRUE(yqtest::PumpUntil([] { return Mic() == 3; }, kWaitMs));
    EXPECT_EQ(m_room->User("u_me")["on_stage"].int_value(), 1);

    // A student cannot end it.
    InjectTeacherMsg("u_stu", "inviteQuitLive", "u_stu", "u_me");
    InjectTeacherMsg("u_stu", "inviteQuitLive", "u_main", "u_me");
    Settle();
    EXPECT_EQ(m_server.CountFor(Gateway("_live_client/v2/quit_live")), 0u);
    EXPECT_EQ(Mic(), 3);

    // The main teacher ends it: quit_live, then the follow-ups.
    ASSERT_TRUE(main.Send("inviteQuitLive", "u_me"));
    EXPECT_EQ(WaitRequests(Gateway("_live_client/v2/quit_live"), 1).size(), 1u);
    ASSERT_FALSE(WaitPeer(main, "teacherQuitLive").is_null()) << "this teacher tells the main teacher";
    ASSERT_TRUE(yqtest::PumpUntil([] { return Mic() == 1; }, kWaitMs));
    EXPECT_EQ(m_room->User("u_me")["on_stage"].int_value(), 0);
    EXPECT_EQ(m_view.CountOf("SetParfaitScene(RoomPage)"), 1u);
}

} // namespace
