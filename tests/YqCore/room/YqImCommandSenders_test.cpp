// Who may send each room IM command, on the real road (IM stand-in server ->
// message thread -> sender table -> handlers): every command of the table
// once from a sender who may not give it (nothing reaches the view, nothing
// is sent, one warning) and once from one who may (its effect shows).
#include "ImRoomFixture.h"
#include "LogCapture.h"
#include "YqImLogicSenderTable.h"

#include <chrono>
#include <functional>
#include <iostream>
#include <set>

namespace {

const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

using yqtest::kPlatform;

class YqImCommandSendersTest : public yqtest::ImRoomTest {
protected:
    // The command itself reached the view's message feed.
    size_t PassedOn() const { return m_view.CountOf("NotifyImMessage") - BarrierCount(); }

    // What a command did, looked at with the log of its own delivery.
    using Effect = std::function<bool(const LogCapture &)>;
    Effect Viewed(const std::string &prefix) {
        return [this, prefix](const LogCapture &) { return m_view.CountOf(prefix) > 0; };
    }
    Effect Passed() {
        return [this](const LogCapture &) { return PassedOn() > 0; };
    }
    static Effect Logged(const std::string &text) {
        return [text](const LogCapture &log) { return log.Contains(text); };
    }

    size_t Sent() const { return ImSdkControl::CallsOf("TIMMsgSendMessage").size(); }
    // Paths of the backend requests but the link reports, which the room
    // entry still sends now and then (a command's own report is its effect).
    std::vector<std::string> BackendPaths() const {
        std::vector<std::string> paths;
        for (const auto &request : m_server.Requests()) {
            if (request.strPath != yqtest::kReportPath) {
                paths.push_back(request.strPath);
            }
        }
        return paths;
    }
    std::string PathsSince(size_t count) const {
        const std::vector<std::string> paths = BackendPaths();
        std::string out;
        for (size_t i = count; i < paths.size(); ++i) {
            out += paths[i] + " ";
        }
        return out;
    }

    struct Row {
        const char *name; // the command's name in the table
        std::function<void(const std::string &sender)> send;
        const char *allowed;
        const char *refused; // null: any member may send it
        Effect acted;        // the command's own effect
        std::function<void()> before = [] {};
        std::function<void()> after = [] {};
    };

    void Refused(const Row &row) {
        // What the previous row set going ends first. A platform push it
        // caused (the backend pushes a list update after a device switch) is
        // handled once the barrier behind it is, and that handling can wait on
        // a layout pass for longer than a quiet spell of the backend.
        DrainQueues();
        Settle();
        Barrier();
        DrainQueues();
        Settle();
        const size_t requests = BackendPaths().size();
        const size_t sent = Sent();
        m_view.Clear();
        LogCapture log;
        row.send(row.refused);
        Barrier();
        DrainQueues();
        Settle();
        const std::vector<std::string> calls = m_view.Calls();
        EXPECT_EQ(calls.size(), 2u) << "only the barrier: " << testing::PrintToString(calls);
        EXPECT_FALSE(row.acted(log));
        EXPECT_EQ(BackendPaths().size(), requests) << "no backend request: " << PathsSince(requests);
        EXPECT_EQ(Sent(), sent) << "no IM message";
        // A sender's first refusal is written in full, a later one counted;
        // rows lie more than a second apart, so each count is a line of its own.
        const std::string sender = row.refused;
        const std::string line = m_refusedSenders.insert(sender).second
                                     ? std::string("[TIM] command ") + row.name + " from sender " + sender + " refused"
                                     : "[TIM] 1 more commands from sender " + sender + " refused";
        EXPECT_TRUE(yqtest::PumpUntil([&] { return log.Contains(line); }, 5000)) << line << "\n" << log.All();
        EXPECT_EQ(log.Count(line), 1u) << log.All();
        EXPECT_EQ(log.Count("refused"), 1u) << log.All();
    }

    std::set<std::string> m_refusedSenders; // senders refused so far in the session

    void Allowed(const Row &row) {
        m_view.Clear();
        LogCapture log;
        row.send(row.allowed);
        Barrier();
        EXPECT_TRUE(yqtest::PumpUntil([&] { return DrainQueues() && row.acted(log); }, 10000))
            << testing::PrintToString(m_view.Calls()) << "\n"
            << log.All();
        EXPECT_GE(PassedOn(), 1u) << "passed on to the view";
        EXPECT_FALSE(log.Contains("refused")) << log.All();
    }
};

TEST_F(YqImCommandSendersTest, EveryCommandFromARefusedAndAnAllowedSender) {
    Cache *cache = Cache::GetInstance();
    const auto teacher = [](const char *desc, const char *target, json11::Json::object extra = {}) {
        return [desc, target, extra](const std::string &s) { InjectTeacherMsg(s, desc, s, target, extra); };
    };
    const auto custom = [](const char *desc, const std::string &data) {
        return [desc, data](const std::string &s) { InjectCustom(s, desc, data); };
    };
    const auto student = [](const char *desc) {
        return [desc](const std::string &s) {
            InjectCustom(s, desc,
                         json11::Json(json11::Json::object{{"from_user_id", s}, {"from_user_name", "n"}}).dump());
        };
    };
    const auto text = [](json11::Json::object content) {
        return [content](const std::string &s) { InjectText(s, content); };
    };
    const auto element = [](const char *json, const char *group = "3001") {
        return [json, group](const std::string &s) {
            ImSdkControl::InjectMessage(group, s, std::string(R"({"message_elem_array": [)") + json + "]}");
        };
    };
    const auto pushState = [cache](int state) {
        return [cache, state] { cache->Set("YqRoomConfigCache.nPushState", state); };
    };
    const auto pushStateIs = [cache](int state) -> Effect {
        return [cache, state](const LogCapture &) { return cache->GetInt("YqRoomConfigCache.nPushState") == state; };
    };
    const auto reported = [this](const char *topicKey) -> Effect {
        const size_t before = ReportCount(topicKey);
        return [this, topicKey, before](const LogCapture &) { return ReportCount(topicKey) > before; };
    };

    const std::vector<Row> rows = {
        {"requestJoinLive", teacher("requestJoinLive", kMain), kOther, kStudent,
         Viewed("ShowConnectMicRequest(u_other->u_main, 1)")},
        {"applyCanceled", teacher("applyCanceled", kMain), kOther, kStudent,
         Viewed("CancelConnectMicRequest(u_other->u_main)")},
        {"agreeJoinLive", teacher("agreeJoinLive", kMain), kOther, kStudent, Passed()},
        {"refuseJoinLive", teacher("refuseJoinLive", kMain), kOther, kStudent, Passed()},
        {"teacherQuitLive", teacher("teacherQuitLive", kMain), kOther, kStudent, Passed()},
        {"inviteJoinLive", teacher("inviteJoinLive", kMe), kMain, kOther, Viewed("ShowConnectMicInvite(u_main->u_me)")},
        {"cancelInvite", teacher("cancelInvite", kMe), kMain, kOther, Viewed("CancelConnectMicInvite(u_main->u_me)")},
        {"refuseOthersJoinLive", teacher("refuseOthersJoinLive", kMe), kMain, kOther,
         Viewed("UpdatePermission(role=1 live=1 mic=1")},
        {"AutoConnectMicStateChange", teacher("AutoConnectMicStateChange", "", {{"state", true}}), kMain, kOther,
         [cache](const LogCapture &) { return cache->GetBool("YqRoomConfigCache.bAutoConnectMicState"); },
         [cache] { cache->Set("YqRoomConfigCache.bAutoConnectMicState", false); }},
        {"switchOthersMic", teacher("switchOthersMic", kMe, {{"micOn", false}}), kMain, kOther,
         Viewed("UpdateLocalDeviceSwitch(1, false)")},
        {"switchOthersCamera", teacher("switchOthersCamera", kMe, {{"cameraOn", true}}), kMain, kOther,
         Viewed("ShowOpenDeviceRequest(0)")},
        {"remove_user", custom("remove_user", R"({"from_user_id":"u_me","request_union_id":"other-device"})"),
         kPlatform, kOther, Viewed("ShowSameAccountKicked")},
        {"connect_success",
         custom("updateOnlineList", R"({"ext_desc":"connect_success","from_user_id":"u_other","from_user_name":"o"})"),
         kPlatform, kMain, Viewed("UpdateUserOnStage(u_other, o)")},
        {"connect_switch", student("connect_switch"), kStudent, nullptr, Passed()},
        {"invite_connect", student("invite_connect"), kStudent, nullptr, Passed()},
        {"apply_connect", student("apply_connect"), kStudent, nullptr, Viewed("ShowConnectMicRequest(u_stu->, 2)")},
        {"cancel_apply", student("cancel_apply"), kStudent, nullptr, Viewed("CancelConnectMicRequest(u_stu->)")},
        {"agree_apply", student("agree_apply"), kStudent, nullptr, Passed()},
        {"timeout_connect", student("timeout_connect"), kStudent, nullptr, Passed()},
        {"agree_invite", student("agree_invite"), kStudent, nullptr, Passed()},
        {"invited_timeout", student("invited_timeout"), kStudent, nullptr, Passed()},
        {"startLive", custom("startLive", R"({"from_user_id":"u_other"})"), kOther, kStudent,
         Viewed("NotifyRemoteStartLive()"), pushState(0)},
        {"pauseLive", custom("pauseLive", R"({"from_user_id":"u_other"})"), kOther, kStudent, pushStateIs(0),
         pushState(1)},
        {"background_change",
         custom("background_change", R"({"from_user_id":"u_other","from_user_name":"other","operation_type":1})"),
         kOther, kStudent, Viewed("ShowToast(2, other")},
        {"switchToCamera", custom("switchToCamera", R"({"switchUser":"u_other","teacherName":"other"})"), kOther,
         kStudent, Viewed("CloseRegionalScreenWidget()")},
        {"updateOnlineList", custom("updateOnlineList", "null"), kOther, kStudent,
         Logged("<<< [Shared] [Remote] bOperateScene = 0, bIsCheck = 1")},
        {"stopTryAlive", custom("stopTryAlive", "{}"), kPlatform, kMain, Logged("收到停止直播试用消息，暂不处理")},
        {"aliveHeat", text({{"system_action", "aliveHeat"}, {"heat", 77}}), kStudent, nullptr,
         Viewed("UpdateHotValue(77)")},
        {"showGiveLike", text({{"system_action", "showGiveLike"}, {"totalLike", 9}}), kStudent, nullptr,
         Viewed("UpdateLikeValue(9)")},
        {"group_tips", element(R"({"group_tips_elem_tip_type": 1})"), kStudent, nullptr, Viewed("AddViewCount(1)")},
        {"group_report", element(R"({"group_report_elem_user_data": "%7B%22pv%22%3A12%2C%22num%22%3A3%7D"})"), kStudent,
         nullptr, Viewed("UpdateViewCount(12)")},
        {"live_nickname",
         text({{"system_action", "live_nickname"},
               {"data", json11::Json::array{json11::Json::object{{"user_id", kMe}, {"custom_name", "新名字"}}}}}),
         kPlatform, kMain,
         [cache](const LogCapture &) { return cache->GetString("YqRoomConfigCache.strWxNickname") == "新名字"; },
         [cache] { cache->Set("YqRoomConfigCache.strWxNickname", std::string("我")); }},
        {"text", text({{"chat", "hello"}}), kStudent, nullptr, Passed()},
        {"updateCustomTemplate", custom("updateCustomTemplate", "{}"), kOther, kStudent,
         Logged("<<< [Shared] [Remote] bOperateScene = 1, bIsCheck = 0")},
        {"board", element(R"({"elem_type": 3, "custom_elem_data": "B1", "custom_elem_desc": "",
                     "custom_elem_ext": "TXWhiteBoardExt"})"),
         kOther, kStudent, Viewed("SendBoardImMsgToWeb(B1)")},
        {"kickSubStream", custom("kickSubStream", R"({"timeStamp": 123456})"), kOther, kStudent,
         Logged("KickRoomSharedSubStream(123456, u_other)")},
        {"updateCoursewareList", custom("updateCoursewareList", "{}"), kOther, kStudent,
         Viewed("UpdateCoursewareBoardList(false)")},
        {"updateWhiteboard", custom("updateWhiteboard", "{}"), kOther, kStudent,
         Viewed("UpdateCoursewareBoardList(true)")},
        {"stopAlive", text({{"system_action", "stopAlive"}}), kPlatform, kMain, Viewed("ShowStopAliveByAdmin()")},
        {"pauseLive(text)", text({{"system_action", "pauseLive"}}), kOther, kStudent, pushStateIs(0), pushState(1)},
        {"live_stream_stopped", element(R"({"group_report_elem_user_data": "0"})"), kPlatform, kMain,
         reported("startLive:mixstream/live_stream_stopped")},
        {"super send alarm im", custom("super send alarm im", R"({"content_zh":"注意","content_en":"Mind"})"),
         kPlatform, kMain, Viewed("ShowTeacherWarning(注意, Mind)")},
        // Last: these move the stage or the main teacher.
        {"tickTeacher",
         [](const std::string &s) {
             InjectText(s,
                        json11::Json::object{{"system_action", "tickTeacher"}, {"teacherId", s}, {"teacherName", "t"}});
         },
         kOther, kStudent,
         [cache](const LogCapture &) { return cache->GetString("YqRoomConfigCache.strMainTeacherUserId") == kOther; },
         [cache] { cache->Set("YqRoomConfigCache.nIsRoundTableOn", 0); },
         [cache] {
             cache->Set("YqRoomConfigCache.nIsRoundTableOn", 1);
             cache->Set("YqRoomConfigCache.strMainTeacherUserId", std::string(kMain));
             cache->Set("YqRoomConfigCache.bIsMainTeacher", true);
         }},
        {"agreeOthersJoinLive", teacher("agreeOthersJoinLive", kMe), kMain, kOther,
         Viewed("SetParfaitScene(ConnectMic)")},
        {"inviteQuitLive", teacher("inviteQuitLive", kMe), kMain, kOther, Viewed("SetParfaitScene(RoomPage)")},
    };

    // Every command of the table has its row here.
    std::set<std::string> names;
    for (const Row &row : rows) {
        names.insert(row.name);
    }
    std::set<std::string> table;
    for (const YqImSenderRule &rule : YqImLogicSenderTable::Rules()) {
        table.insert(rule.szName);
    }
    EXPECT_EQ(names, table);

    cache->Set("YqRoomConfigCache.bIsMainTeacher", true); // so that stage requests show
    // The stage list leaves students out: the first teacher's command of a
    // student has the list fetched (see below); with one fetch an hour for
    // senders it misses, none after it.
    YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "ImListFetchIntervalMs", 3600000);
    DrainQueues();
    Settle();
    const size_t lists = m_server.CountFor(Gateway("_live_client/connect/connect_user_list"));
    InjectCustom(kStudent, "startLive", "{}");
    Barrier();
    EXPECT_EQ(m_server.CountFor(Gateway("_live_client/connect/connect_user_list")), lists + 1);
    m_refusedSenders.insert(kStudent);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.before();
        if (row.refused != nullptr) {
            Refused(row);
        }
        Allowed(row);
        row.after();
        DrainQueues();
        Settle();
    }
}

// The tick-teacher row above names the sender in its keys; here the keys name
// someone else, and a stranger the stage list does not know has the list
// fetched once for commands sent within a second; its first refusal is
// written in full, the others as a count.
TEST_F(YqImCommandSendersTest, KeysMustNameTheSenderAndStrangersCostOneListFetch) {
    LogCapture log;
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.nIsRoundTableOn", 0);
    InjectText(kOther, json11::Json::object{{"system_action", "tickTeacher"}, {"teacherId", kMe}});
    Barrier();
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strMainTeacherUserId"), kMain);
    EXPECT_EQ(log.Count("[TIM] command tickTeacher from sender u_other refused"), 1u) << log.All();

    DrainQueues();
    Settle();
    const size_t lists = m_server.CountFor(Gateway("_live_client/connect/connect_user_list"));
    for (int i = 0; i < 3; ++i) {
        InjectCustom("u_stranger", "switchToCamera", R"({"switchUser":"u_stranger","teacherName":"x"})");
    }
    Barrier();
    EXPECT_EQ(m_view.CountOf("CloseRegionalScreenWidget"), 0u);
    EXPECT_EQ(log.Count("[TIM] command switchToCamera from sender u_stranger refused"), 1u) << log.All();
    EXPECT_TRUE(
        yqtest::PumpUntil([&] { return log.Contains("[TIM] 2 more commands from sender u_stranger refused"); }, 5000))
        << log.All();
    EXPECT_EQ(m_server.CountFor(Gateway("_live_client/connect/connect_user_list")), lists + 1);
}

// ---- Messages of several elements ----

json11::Json CustomElement(const char *desc, const std::string &data) {
    return json11::Json::object{{"elem_type", 3},
                                {"custom_elem_data", data},
                                {"custom_elem_desc", desc},
                                {"custom_elem_ext", "sync-operation"}};
}
json11::Json TextElement(const json11::Json &content) {
    return json11::Json::object{{"elem_type", 0}, {"text_elem_content", content.dump()}};
}
json11::Json BoardElement(const char *data) {
    return json11::Json::object{
        {"elem_type", 3}, {"custom_elem_data", data}, {"custom_elem_desc", ""}, {"custom_elem_ext", "TXWhiteBoardExt"}};
}
json11::Json Chat(const char *text) {
    return TextElement(json11::Json::object{{"chat", text}});
}
json11::Json Message(const std::string &sender, json11::Json::array elements) {
    return json11::Json::object{{"message_elem_array", std::move(elements)}, {"message_sender", sender}};
}

// An element as a short tag: the custom descriptor, the text's action or
// chat, or the board's data.
std::string Tag(const json11::Json &element) {
    if (element["custom_elem_ext"].string_value() == "TXWhiteBoardExt") {
        return "board:" + element["custom_elem_data"].string_value();
    }
    if (!element["custom_elem_desc"].is_null()) {
        return element["custom_elem_desc"].string_value();
    }
    std::string err;
    const json11::Json content = json11::Json::parse(element["text_elem_content"].string_value(), err);
    return content["chat"].is_string() ? "chat:" + content["chat"].string_value()
                                       : content["system_action"].string_value();
}

// Each element is judged by its own class against the sender stamped on its
// message: what the sender may not send is dropped from what the view gets,
// with one refusal each; the room acts on the first element when it may; the
// view gets each message once, or not at all when nothing is left.
TEST_F(YqImCommandSendersTest, EveryElementOfAMessageIsJudgedAgainstItsSender) {
    using json11::Json;
    // Senders the cached list misses are answered without waiting for a fetch.
    YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "ImListFetchIntervalMs", 3600000);
    const std::string invite =
        Json(Json::object{{"teacherId", kOther}, {"targetTeacherId", kMe}, {"teacherName", "o"}}).dump();
    struct Case {
        const char *name;
        Json value;                       // as the SDK hands it over
        std::vector<std::string> viewed;  // tags of the elements the view gets; empty: no message
        const char *acted;                // the view call of the room's action; null: none
        std::vector<std::string> refused; // "command sender", one full line each
    };
    const std::vector<Case> cases = {
        {"student: chat, then a board",
         Json::array{Message("u_stu1", {Chat("hi"), BoardElement("B1")})},
         {"chat:hi"},
         nullptr,
         {"board u_stu1"}},
        {"student: a board, then chat",
         Json::array{Message("u_stu2", {BoardElement("B2"), Chat("yo")})},
         {"chat:yo"},
         nullptr,
         {"board u_stu2"}},
        {"student: nothing it may send",
         Json::array{Message("u_stu3", {BoardElement("B3")})},
         {},
         nullptr,
         {"board u_stu3"}},
        {"teacher: chat, then a board",
         Json::array{Message(kOther, {Chat("hello"), BoardElement("B4")})},
         {"chat:hello", "board:B4"},
         nullptr,
         {}},
        {"teacher: a board, then the main teacher's invitation",
         Json::array{Message(kOther, {BoardElement("B5"), CustomElement("inviteJoinLive", invite)})},
         {"board:B5"},
         "SendBoardImMsgToWeb(B5)",
         {"inviteJoinLive u_other"}},
        {"platform: a stop, a board and a warning",
         Json::array{Message(kPlatform, {TextElement(Json::object{{"system_action", "stopAlive"}}), BoardElement("B6"),
                                         CustomElement("super send alarm im", R"({"content_zh":"z"})")})},
         {"stopAlive", "board:B6", "super send alarm im"},
         "ShowStopAliveByAdmin()",
         {}},
        {"platform's message, then a student's",
         Json::array{Message(kPlatform, {TextElement(Json::object{{"system_action", "aliveHeat"}, {"heat", 5}})}),
                     Message("u_stu4", {BoardElement("B7"), Chat("ok")})},
         {"aliveHeat", "chat:ok"},
         "UpdateHotValue(5)",
         {"board u_stu4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        m_view.Clear();
        ImSdkControl::DeliverRaw(c.value.dump());
        Barrier();
        std::vector<std::string> messages;
        for (const std::string &call : m_view.CallsOf("NotifyImMessage(")) {
            if (!IsBarrier(call)) {
                messages.push_back(call.substr(16, call.size() - 17));
            }
        }
        ASSERT_EQ(messages.size(), c.viewed.empty() ? 0u : 1u) << testing::PrintToString(messages);
        std::vector<std::string> viewed;
        std::string err;
        const Json value = Json::parse(messages.empty() ? "[]" : messages[0], err);
        for (const Json &message : value.array_items()) {
            for (const Json &element : message["message_elem_array"].array_items()) {
                viewed.push_back(Tag(element));
            }
        }
        EXPECT_EQ(viewed, c.viewed);
        if (c.acted != nullptr) {
            EXPECT_EQ(m_view.CountOf(c.acted), 1u) << testing::PrintToString(m_view.Calls());
        }
        // The room acts on the first element alone, and only when its sender may send it.
        const bool boardActed = c.acted != nullptr && std::string(c.acted).rfind("SendBoardImMsgToWeb", 0) == 0;
        EXPECT_EQ(m_view.CountOf("SendBoardImMsgToWeb"), boardActed ? 1u : 0u);
        EXPECT_EQ(m_view.CountOf("ShowConnectMicInvite"), 0u);
        EXPECT_EQ(log.Count("refused"), c.refused.size()) << log.All();
        for (const std::string &refusal : c.refused) {
            const std::string command = refusal.substr(0, refusal.find(' '));
            const std::string sender = refusal.substr(refusal.find(' ') + 1);
            EXPECT_EQ(log.Count("[TIM] command " + command + " from sender " + sender + " refused"), 1u) << log.All();
        }
    }
}

// A flood of forged senders costs at most a fetch of the stage list a second
// (a fetch answers every message that arrived before it started), a bounded
// log, and shuts out no teacher: one who joined before the flood and sends
// amid it, and one who joins after it, are both let through at once.
TEST_F(YqImCommandSendersTest, AFloodOfForgedSendersCostsAFetchASecondAndShutsOutNoTeacher) {
    using Clock = std::chrono::steady_clock;
    constexpr int kForged = 10000;
    const auto camera = [](const std::string &sender) {
        InjectCustom(sender, "switchToCamera",
                     json11::Json(json11::Json::object{{"switchUser", sender}, {"teacherName", "t"}}).dump());
    };
    const std::string listPath = Gateway("_live_client/connect/connect_user_list");
    m_room->AddUser("u_amid", "amid", 1, false);
    DrainQueues();
    Settle();
    const size_t lists = m_server.CountFor(listPath);
    LogCapture log;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kForged; ++i) {
        camera("u_forged_" + std::to_string(i));
        if (i == kForged / 2) {
            camera("u_amid");
        }
    }
    Barrier();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t fetches = m_server.CountFor(listPath) - lists;
    std::cout << "[ figures  ] " << kForged << " forged senders handled in " << seconds << " s with " << fetches
              << " fetches of the stage list\n";
    EXPECT_GE(fetches, 1u);
    EXPECT_LE(static_cast<double>(fetches), seconds + 1) << "at most one fetch a second";
    EXPECT_EQ(m_view.CallsOf("CloseRegionalScreenWidget").size(), 1u) << "the teacher amid the flood";

    m_room->AddUser("u_late", "late", 1, false);
    camera("u_late");
    Barrier();
    EXPECT_EQ(m_view.CallsOf("CloseRegionalScreenWidget").size(), 2u) << "the teacher after the flood";

    // Every refusal is written or counted once; only so many senders in full.
    const auto accounted = [&log] {
        size_t total = 0;
        for (const std::string &line : log.Lines()) {
            const size_t more = line.find(" more commands from ");
            if (more != std::string::npos) {
                total += std::stoul(line.substr(line.rfind(' ', more - 1) + 1));
            } else if (line.find("[TIM] command switchToCamera from sender u_forged_") != std::string::npos) {
                ++total;
            }
        }
        return total;
    };
    EXPECT_TRUE(yqtest::PumpUntil([&] { return accounted() >= static_cast<size_t>(kForged); }, 5000)) << accounted();
    const double logSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(accounted(), static_cast<size_t>(kForged));
    const size_t fullLines = log.Count("[TIM] command switchToCamera from sender");
    const size_t countLines = log.Count(" more commands from ");
    std::cout << "[ figures  ] refusals written as " << fullLines << " full lines and " << countLines
              << " count lines\n";
    EXPECT_LE(fullLines, YqImRefusalLog::kMaxSenders);
    // Each forged sender sends once: the rest are counted together, once a second.
    EXPECT_LE(static_cast<double>(countLines), logSeconds + 1);
}

// An empty platform list trusts no one for the platform's notices.
TEST_F(YqImCommandSendersTest, AnEmptyPlatformListTrustsNoOne) {
    YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", "ImPlatformSenders", "");
    LogCapture log;
    InjectText(kPlatform, json11::Json::object{{"system_action", "stopAlive"}});
    InjectCustom(kPlatform, "super send alarm im", R"({"content_zh":"z","content_en":"e"})");
    Barrier();
    EXPECT_EQ(m_view.CountOf("ShowStopAliveByAdmin"), 0u);
    EXPECT_EQ(m_view.CountOf("ShowTeacherWarning"), 0u);
    EXPECT_EQ(log.Count("[TIM] command stopAlive from sender administrator refused"), 1u) << log.All();
    // Listed among others, with blanks around it.
    YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", "ImPlatformSenders", "ops, administrator ");
    InjectText(kPlatform, json11::Json::object{{"system_action", "stopAlive"}});
    Barrier();
    EXPECT_EQ(m_view.CountOf("ShowStopAliveByAdmin"), 1u);
}

// The list timer's own message has no sender and is still handled.
TEST_F(YqImCommandSendersTest, TheListTimersOwnMessageIsHandled) {
    YqImLogic *im = YqImLogic::GetInstance();
    im->UninitIm();
    YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "OnlineListFirstMs", 1);
    LogCapture log;
    ASSERT_EQ(im->InitIm(), 0);
    im->Attach(&m_view, Room());
    ASSERT_TRUE(yqtest::PumpUntil([&] { return log.Contains(">>> 模拟发送IM"); }, 10000)) << log.All();
    EXPECT_TRUE(yqtest::PumpUntil([&] { return log.Contains(">>> 刷新列表开始"); }, 10000)) << log.All();
    EXPECT_FALSE(log.Contains("refused")) << log.All();
}

} // namespace
