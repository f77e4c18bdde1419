// Received room messages on the real road (IM stand-in server -> message
// thread -> handlers): one row per class with what it does, the sender
// check of the commands, and the notices kept once per session.
#include "ImRoomFixture.h"
#include "LogCapture.h"

#include <functional>

namespace {

// Registers the business environment with gtest at static initialisation, so it is set up once for
// every test in this binary; gtest owns the object, and the pointer is kept only so that the call
// runs.
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

using yqtest::kPlatform;

// Table-driven fixture: each row injects one IM message and names the view call it must cause, or
// none. The rows share one room and one cache, so a row sees whatever earlier rows changed.
class YqImHandlingTest : public yqtest::ImRoomTest {
protected:
    // One table row: a label printed on failure, the action that injects the message, and the
    // expected view call prefix.
    struct Row {
        const char *name;
        std::function<void()> inject;
        const char *expected; // view call prefix; "" when nothing may happen
    };
    // Runs the rows in table order. For a row that expects a call, a match anywhere in the row's
    // calls is enough. For a row that expects nothing, the exact call count is checked instead.
    void RunRows(const std::vector<Row> &rows) {
        for (const Row &row : rows) {
            // Queues are drained only before a row that expects nothing, because there a late call
            // left over from an earlier row would break the exact count below.
            if (*row.expected == '\0') {
                // What earlier rows started (stage entries, their pushes) has settled.
                DrainQueues();
                Settle();
            }
            // The view record is cleared per row, so counts and the printed list cover this row's
            // message only.
            m_view.Clear();
            row.inject();
            // The checks below are made only after Barrier(), so this row's message has been
            // through the handlers first.
            Barrier();
            const std::vector<std::string> calls = m_view.Calls();
            if (*row.expected != '\0') {
                // At least one match, not exactly one, because a single message may cause the
                // expected call alongside others; on failure the row name and the full call list
                // are printed.
                EXPECT_GE(m_view.CountOf(row.expected), 1u) << row.name << "\n" << testing::PrintToString(calls);
            } else {
                // Only the message itself and the barrier reached the view.
                EXPECT_EQ(calls.size(), 3u) << row.name << "\n" << testing::PrintToString(calls);
            }
        }
    }
};

// Row order matters: asMain(true) in the first row still holds for the applyCanceled row, and
// asMain(false) in the third row stays in force for the rest of the table.
TEST_F(YqImHandlingTest, EachClassActsOnTheView) {
    Cache *cache = Cache::GetInstance();
    // Sets the cache flag that decides whether this client is the main teacher, which decides
    // whether join requests reach the view.
    const auto asMain = [cache](bool main) { cache->Set("YqRoomConfigCache.bIsMainTeacher", main); };
    const std::vector<Row> rows = {
        {"requestJoinLive to the main teacher",
         [&] {
             asMain(true);
             // The arguments are sender, command, the teacher id the message carries and the
             // target user; the expected "u_other->u_main" shows that the third and fourth
             // arguments become from and to. Kind 1 here compares with kind 2 for the round-table
             // apply_connect row.
             InjectTeacherMsg(kOther, "requestJoinLive", kOther, kMain);
         },
         "ShowConnectMicRequest(u_other->u_main, 1)"},
        {"applyCanceled to the main teacher", [&] { InjectTeacherMsg(kOther, "applyCanceled", kOther, kMain); },
         "CancelConnectMicRequest(u_other->u_main)"},
        {"requestJoinLive seen by another teacher",
         [&] {
             asMain(false);
             // The same request is sent again with this client no longer main teacher, so it must
             // reach the view only as a plain message.
             InjectTeacherMsg(kOther, "requestJoinLive", kOther, kMain);
         },
         ""},
        {"inviteJoinLive for me", [&] { InjectTeacherMsg(kMain, "inviteJoinLive", kMain, kMe); },
         "ShowConnectMicInvite(u_main->u_me)"},
        {"inviteJoinLive for another", [&] { InjectTeacherMsg(kMain, "inviteJoinLive", kMain, kOther); }, ""},
        {"cancelInvite for me", [&] { InjectTeacherMsg(kMain, "cancelInvite", kMain, kMe); },
         "CancelConnectMicInvite(u_main->u_me)"},
        {"refuseOthersJoinLive for me", [&] { InjectTeacherMsg(kMain, "refuseOthersJoinLive", kMain, kMe); },
         "UpdatePermission(role=1 live=1 mic=1"},
        {"switchOthersMic off",
         [&] {
             // Extra fields go in as a key map. micOn false switches the mic off at once, while
             // micOn true in the next row only asks the user. The expected calls use 1 for the mic
             // and 0 for the camera.
             InjectTeacherMsg(kMain, "switchOthersMic", kMain, kMe, {{"micOn", false}});
         },
         "UpdateLocalDeviceSwitch(1, false)"},
        {"switchOthersMic on asks",
         [&] {
             InjectTeacherMsg(kMain, "switchOthersMic", kMain, kMe, {{"micOn", true}});
         },
         "ShowOpenDeviceRequest(1)"},
        {"switchOthersCamera off",
         [&] {
             InjectTeacherMsg(kMain, "switchOthersCamera", kMain, kMe, {{"cameraOn", false}});
         },
         "UpdateLocalDeviceSwitch(0, false)"},
        {"apply_connect in a round table",
         [&] { InjectCustom(kStudent, "apply_connect", R"({"from_user_id":"u_stu","from_user_name":"s"})"); },
         "ShowConnectMicRequest(u_stu->, 2)"},
        {"cancel_apply", [&] { InjectCustom(kStudent, "cancel_apply", R"({"from_user_id":"u_stu"})"); },
         "CancelConnectMicRequest(u_stu->)"},
        {"startLive", [&] { InjectCustom(kMain, "startLive", R"({"from_user_id":"u_main"})"); },
         "NotifyRemoteStartLive()"},
        {"showGiveLike",
         [&] {
             // The like total is read from totalLike and passed on unchanged: 9 becomes
             // UpdateLikeValue(9).
             InjectText(kPlatform, json11::Json::object{{"system_action", "showGiveLike"}, {"totalLike", 9}});
         },
         "UpdateLikeValue(9)"},
        {"group tips",
         [&] {
             // A raw SDK message from the platform on the room group. A tips element of type 1
             // adds one to the view count rather than setting it.
             ImSdkControl::InjectMessage("@TGS#aroom1", kPlatform,
                                         R"({"message_elem_array": [{"group_tips_elem_tip_type": 1}]})");
         },
         "AddViewCount(1)"},
        {"group report",
         [&] {
             // A group report sets the view count to a value taken from its percent-encoded user
             // data, 12 here, instead of adding to it.
             ImSdkControl::InjectMessage(
                 "@TGS#aroom1", kPlatform,
                 R"({"message_elem_array": [{"group_report_elem_user_data": "%7B%22pv%22%3A12%2C%22num%22%3A3%7D"}]})");
         },
         "UpdateViewCount(12)"},
        {"board",
         [&] {
             // A custom element on group 3001 that carries the whiteboard ext marker has its data,
             // B1, passed to the web board as it is.
             ImSdkControl::InjectMessage("3001", kOther,
                                         R"({"message_elem_array": [{"elem_type": 3, "custom_elem_data": "B1",
                                             "custom_elem_desc": "", "custom_elem_ext": "TXWhiteBoardExt"}]})");
         },
         "SendBoardImMsgToWeb(B1)"},
        {"updateWhiteboard", [&] { InjectCustom(kOther, "updateWhiteboard", "{}"); },
         "UpdateCoursewareBoardList(true)"},
        {"updateCoursewareList", [&] { InjectCustom(kOther, "updateCoursewareList", "{}"); },
         "UpdateCoursewareBoardList(false)"},
        {"switchToCamera by another",
         [&] { InjectCustom(kOther, "switchToCamera", R"({"switchUser":"u_other","teacherName":"other"})"); },
         "CloseRegionalScreenWidget()"},
        {"background_change by another",
         [&] {
             // operation_type 1 shows a toast that names the sender. The next row, with
             // operation_type 2, must show nothing.
             InjectCustom(kOther, "background_change",
                          R"({"from_user_id":"u_other","from_user_name":"other","source_type":0,"operation_type":1})");
         },
         "ShowToast(2, other"},
        {"background_change removal shows nothing",
         [&] {
             InjectCustom(kOther, "background_change",
                          R"({"from_user_id":"u_other","from_user_name":"other","source_type":0,"operation_type":2})");
         },
         ""},
        {"teacher warning",
         [&] { InjectCustom(kPlatform, "super send alarm im", R"({"content_zh":"注意","content_en":"Mind"})"); },
         "ShowTeacherWarning(注意, Mind)"},
        {"inviteQuitLive for me", [&] { InjectTeacherMsg(kMain, "inviteQuitLive", kMain, kMe); },
         "SetParfaitScene(RoomPage)"},
        {"agreeOthersJoinLive for me", [&] { InjectTeacherMsg(kMain, "agreeOthersJoinLive", kMain, kMe); },
         "SetParfaitScene(ConnectMic)"},
        {"connect_success",
         [&] {
             // An online-list update whose ext_desc is connect_success puts the named user on
             // stage, with both the id and the name.
             InjectCustom(kPlatform, "updateOnlineList",
                          R"({"ext_desc":"connect_success","from_user_id":"u_other","from_user_name":"other"})");
         },
         "UpdateUserOnStage(u_other, other)"},
    };
    RunRows(rows);
}

// Checks effects that are not view calls: cache writes, backend requests and reports.
TEST_F(YqImHandlingTest, CacheBackendAndReportActions) {
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.bAutoConnectMicState", false);
    // The empty fourth argument means no target user; the state field is written straight into the
    // auto-connect cache key.
    InjectTeacherMsg(kMain, "AutoConnectMicStateChange", kMain, "", {{"state", true}});
    Barrier();
    EXPECT_TRUE(cache->GetBool("YqRoomConfigCache.bAutoConnectMicState"));

    // inviteQuitLive for this teacher asks the backend to take it off stage.
    InjectTeacherMsg(kMain, "inviteQuitLive", kMain, kMe);
    Barrier();
    // Waits for exactly one request on the quit_live gateway path; its body must name this client
    // as target_user_id.
    const auto quits = WaitRequests(Gateway("_live_client/v2/quit_live"), 1);
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_EQ(ParseBody(quits[0])["target_user_id"].string_value(), kMe);

    // A group report of "0": the stream stopped.
    ImSdkControl::InjectMessage("@TGS#aroom1", kPlatform,
                                R"({"message_elem_array": [{"group_report_elem_user_data": "0"}]})");
    Barrier();
    // A report of "0" in place of encoded data is checked through the report log, not the view.
    EXPECT_TRUE(WaitReport("startLive:mixstream/live_stream_stopped"));
    // The warning body here is a JSON array rather than an object, and it still produces the
    // warning report.
    InjectCustom(kPlatform, "super send alarm im", R"([{"content_zh":"甲","content_en":"B"}])");
    Barrier();
    ASSERT_TRUE(WaitReport("alive:common/tim_teacher_warning"));

    // Push states of the other teacher in a room without round table.
    cache->Set("YqRoomConfigCache.nPushState", 0);
    // With round table off, startLive and then pauseLive from the other teacher must leave this
    // client's push state at the 0 set just above.
    InjectCustom(kMain, "startLive", R"({"from_user_id":"u_main"})");
    InjectCustom(kMain, "pauseLive", R"({"from_user_id":"u_main"})");
    Barrier();
    EXPECT_EQ(cache->GetInt("YqRoomConfigCache.nPushState"), 0);
}

// The first assertion shows the fixture room starting with kMain as main teacher.
TEST_F(YqImHandlingTest, TakeOverAndNicknames) {
    Cache *cache = Cache::GetInstance();
    // Round table: a take-over changes nothing.
    InjectText(kOther, json11::Json::object{{"system_action", "tickTeacher"}, {"teacherId", kOther}});
    Barrier();
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strMainTeacherUserId"), kMain);

    // Without round table, naming this teacher: only the keys move.
    cache->Set("YqRoomConfigCache.nIsRoundTableOn", 0);
    // From the platform, naming this client moves both the main teacher id and the main-teacher
    // flag.
    InjectText(kPlatform,
               json11::Json::object{{"system_action", "tickTeacher"}, {"teacherId", kMe}, {"teacherName", "我"}});
    Barrier();
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strMainTeacherUserId"), kMe);
    EXPECT_TRUE(cache->GetBool("YqRoomConfigCache.bIsMainTeacher"));
    // Another teacher takes over from this main teacher: the view hears of it.
    InjectText(kOther,
               json11::Json::object{{"system_action", "tickTeacher"}, {"teacherId", kOther}, {"teacherName", "o"}});
    Barrier();
    // The view gets "other" and not the message's teacherName "o", so the name shown does not come
    // from that field.
    EXPECT_EQ(m_view.CountOf("ShowTickedByTeacher(other)"), 1u);
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strMainTeacherUserId"), kOther);
    EXPECT_FALSE(cache->GetBool("YqRoomConfigCache.bIsMainTeacher"));

    // Nickname: a new name shows a toast with the name in it and is stored;
    // the same name again is stored without a toast.
    cache->Set("YqRoomConfigCache.strWxNickname", std::string("old"));
    // The nickname list has entries for several users; only the entry whose user_id is this client
    // is applied, and the "nope" entry for x is ignored.
    const json11::Json rename = json11::Json::object{
        {"system_action", "live_nickname"},
        {"data", json11::Json::array{json11::Json::object{{"user_id", "x"}, {"custom_name", "nope"}},
                                     json11::Json::object{{"user_id", kMe}, {"custom_name", "新名字"}}}}};
    m_view.Clear();
    InjectText(kPlatform, rename);
    Barrier();
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strWxNickname"), "新名字");
    // The new name goes to both the room nickname key and the user base info name.
    EXPECT_EQ(cache->GetString("YqUserBaseInfo.strUserName"), "新名字");
    ASSERT_EQ(m_view.CountOf("ShowToast(1"), 1u) << testing::PrintToString(m_view.Calls());
    EXPECT_NE(m_view.CallsOf("ShowToast(1")[0].find("新名字"), std::string::npos);
    // The view is not cleared before the second identical rename, so a count still at 1 means no
    // second toast.
    InjectText(kPlatform, rename);
    Barrier();
    EXPECT_EQ(m_view.CountOf("ShowToast(1"), 1u);
}

// stopAlive is shown once per IM session; a restarted session shows it again.
TEST_F(YqImHandlingTest, StopAliveShowsOncePerSessionAndAgainAfterANewSession) {
    const json11::Json stop = json11::Json::object{{"system_action", "stopAlive"}};
    InjectText(kPlatform, stop);
    // Two stopAlive messages in one session must give a single view call.
    InjectText(kPlatform, stop);
    Barrier();
    EXPECT_EQ(m_view.CountOf("ShowStopAliveByAdmin"), 1u);
    // A new IM session shows it again.
    YqImLogic *im = YqImLogic::GetInstance();
    // UninitIm ends the session and clears the online flag; InitIm then returns 0 for a fresh
    // start.
    im->UninitIm();
    EXPECT_FALSE(im->GetIsOnline());
    ASSERT_EQ(im->InitIm(), 0);
    // After re-attaching, the test waits until ImSdkControl shows this client logged in and inside
    // the room group, so the next message can reach it.
    im->Attach(&m_view, Room());
    ASSERT_TRUE(yqtest::PumpUntil([] { return ImSdkControl::ClientUserId() == kMe; }, 10000));
    ASSERT_TRUE(yqtest::PumpUntil(
        [] {
            const auto members = ImSdkControl::GroupMembers("@TGS#aroom1");
            return std::find(members.begin(), members.end(), kMe) != members.end();
        },
        10000));
    m_view.Clear();
    InjectText(kPlatform, stop);
    Barrier();
    EXPECT_EQ(m_view.CountOf("ShowStopAliveByAdmin"), 1u);
}

// The commands are taken only from the sender entitled to give them; a
// refused message changes nothing, sends nothing and is not passed on.
TEST_F(YqImHandlingTest, SenderGateRefusesCommandsFromOthers) {
    // Captures the log to check, at the end, that at least one refusal was logged.
    LogCapture log;
    Cache *cache = Cache::GetInstance();
    // One gated command: how to inject it for a given sender and teacher id, the one sender that
    // may give it, and the view call it makes when accepted.
    struct Gate {
        const char *name;
        std::function<void(const std::string &sender, const std::string &teacherId)> inject;
        const char *allowed;  // sender that may give it
        const char *expected; // its view call
        bool selfNamed;       // also refused when the sender names itself
    };
    const std::vector<Gate> gates = {
        {"inviteJoinLive",
         [](const std::string &s, const std::string &t) { InjectTeacherMsg(s, "inviteJoinLive", t, kMe); }, kMain,
         "ShowConnectMicInvite", true},
        {"cancelInvite",
         [](const std::string &s, const std::string &t) { InjectTeacherMsg(s, "cancelInvite", t, kMe); }, kMain,
         "CancelConnectMicInvite", true},
        {"inviteQuitLive",
         [](const std::string &s, const std::string &t) { InjectTeacherMsg(s, "inviteQuitLive", t, kMe); }, kMain,
         "SetParfaitScene(RoomPage)", true},
        {"agreeOthersJoinLive",
         [](const std::string &s, const std::string &t) { InjectTeacherMsg(s, "agreeOthersJoinLive", t, kMe); }, kMain,
         "SetParfaitScene(ConnectMic)", true},
        {"refuseOthersJoinLive",
         [](const std::string &s, const std::string &t) { InjectTeacherMsg(s, "refuseOthersJoinLive", t, kMe); }, kMain,
         "UpdatePermission", true},
        {"switchOthersMic",
         [](const std::string &s, const std::string &t) {
             InjectTeacherMsg(s, "switchOthersMic", t, kMe, {{"micOn", false}});
         },
         kMain, "UpdateLocalDeviceSwitch(1", true},
        {"switchOthersCamera",
         [](const std::string &s, const std::string &t) {
             InjectTeacherMsg(s, "switchOthersCamera", t, kMe, {{"cameraOn", false}});
         },
         kMain, "UpdateLocalDeviceSwitch(0", true},
        {"remove_user",
         [](const std::string &s, const std::string &) {
             // remove_user names this client with another device's id and is allowed only from the
             // platform.
             InjectCustom(s, "remove_user", R"({"from_user_id":"u_me","request_union_id":"other-device"})");
         },
         kPlatform, "ShowSameAccountKicked", true},
        {"requestJoinLive (teacher itself)",
         [](const std::string &s, const std::string &t) { InjectTeacherMsg(s, "requestJoinLive", t, kMain); }, kOther,
         "ShowConnectMicRequest", false},
        {"stopAlive (platform)",
         [](const std::string &s, const std::string &) {
             InjectText(s, json11::Json::object{{"system_action", "stopAlive"}});
         },
         kPlatform, "ShowStopAliveByAdmin", true},
        {"teacher warning (platform)",
         [](const std::string &s, const std::string &) {
             InjectCustom(s, "super send alarm im", R"({"content_zh":"z","content_en":"e"})");
         },
         kPlatform, "ShowTeacherWarning", true},
    };
    // Makes this client main teacher, so an accepted requestJoinLive would reach the view.
    cache->Set("YqRoomConfigCache.bIsMainTeacher", true); // so that requests would show
    for (const Gate &gate : gates) {
        // Refused: a student, another teacher, and forged teacher keys naming the allowed sender.
        for (const std::string &sender : {std::string(kStudent), std::string(kOther), std::string("u_stranger")}) {
            // A sender that is the allowed one is skipped; for requestJoinLive only the student
            // and the stranger are tried.
            if (sender == gate.allowed) {
                continue;
            }
            m_view.Clear();
            m_server.ClearRequests();
            // First a message whose teacher keys name the allowed sender, then, for selfNamed
            // gates, one that names the sender itself; both must be refused.
            gate.inject(sender, gate.allowed);
            if (gate.selfNamed) {
                gate.inject(sender, sender);
            }
            Barrier();
            EXPECT_EQ(m_view.CountOf(gate.expected), 0u) << gate.name << " from " << sender;
            // Refused messages are not forwarded as NotifyImMessage either.
            EXPECT_EQ(m_view.CountOf("NotifyImMessage"), 1u) << gate.name << " from " << sender << ": only the barrier";
            // No refused command may reach the backend; inviteQuitLive in particular must send no
            // quit_live request.
            EXPECT_EQ(m_server.CountFor(Gateway("_live_client/v2/quit_live")), 0u) << gate.name;
        }
        // Allowed.
        m_view.Clear();
        // The accepted form: the allowed sender naming itself.
        gate.inject(gate.allowed, gate.allowed);
        Barrier();
        EXPECT_GE(m_view.CountOf(gate.expected), 1u) << gate.name << " from " << gate.allowed;
        // What the allowed command started has reached the backend before the next round looks.
        DrainQueues();
        Settle();
        // Reset every round, so each gate starts with this client as main teacher whatever the
        // previous command changed.
        cache->Set("YqRoomConfigCache.bIsMainTeacher", true);
    }
    EXPECT_TRUE(log.Contains("refused"));
}

// With round table off, a take-over is taken only from a room teacher naming itself or from the
// platform, which may name anyone.
TEST_F(YqImHandlingTest, TakeOverNeedsARoomTeacherNamingItself) {
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.nIsRoundTableOn", 0);
    // A student, and a teacher naming someone else, change nothing.
    InjectText(kStudent, json11::Json::object{{"system_action", "tickTeacher"}, {"teacherId", kStudent}});
    // A teacher naming someone else is refused just like the student.
    InjectText(kOther, json11::Json::object{{"system_action", "tickTeacher"}, {"teacherId", kMe}});
    Barrier();
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strMainTeacherUserId"), kMain);
    // The platform may name anyone.
    InjectText(kPlatform, json11::Json::object{{"system_action", "tickTeacher"}, {"teacherId", kOther}});
    Barrier();
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strMainTeacherUserId"), kOther);
}

TEST_F(YqImHandlingTest, KickSubStreamHandsTheStampedSenderOn) {
    LogCapture log;
    // The timestamp is passed on together with the sender id, and the result is seen only in the
    // log.
    InjectCustom(kOther, "kickSubStream", R"({"timeStamp": 123456})");
    Barrier();
    // Queues must drain, and report success, before the log is read.
    ASSERT_TRUE(DrainQueues());
    EXPECT_TRUE(log.Contains("KickRoomSharedSubStream(123456, u_other)")) << log.All();
}

} // namespace
