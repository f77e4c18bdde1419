/*
 * Checks YqImMessage's conversion between the room's custom data record and IM wire texts in both
 * directions. SetUp stores room, group and user ids in the Cache singleton and fills a record with
 * sender, target, board and time fields. Outgoing tests compare builder output with golden texts
 * laid out as json11 dumps them, keys sorted, using a clock that counts up from a fixed second.
 * Incoming tests build messages in the delivered shape and check the class number and fields
 * ClassifyImMsg returns. Further tests pin down percent decoding, JSON clean-up, string
 * replacement and element dropping.
 */
#include "Cache.h"
#include "YqImMessage.h"

#include <gtest/gtest.h>
#include <json11.hpp>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using json11::Json;

namespace {

// A clock that shows it is read twice, client time first.
YqImMessage::Clock FixedClock() {
    // Shared so every copy of the returned clock advances one counter; the first read, 1700000000,
    // must be the client time and the second, 1700000001, the server time, so a swapped read order
    // fails the golden texts.
    auto next = std::make_shared<int64_t>(1700000000);
    return [next] { return (*next)++; };
}

// Golden envelope as json11 writes it, keys sorted with ': ' and ', ' separators, times fixed to
// FixedClock's first two values.
std::string Envelope(const std::string &elements, const std::string &sender) {
    return "{\"message_client_time\": 1700000000, \"message_elem_array\": " + elements +
           ", \"message_priority\": 0, \"message_sender\": \"" + sender + "\", \"message_server_time\": 1700000001}";
}

class YqImMessageTest : public testing::Test {
protected:
    void SetUp() override {
        // Conversation ids come from the cached room and group ids; the cached user id is the
        // sender of web messages and the id matched in nickname lists.
        Cache::GetInstance()->Set("YqRoomConfigCache.strRoomId", "room-1");
        Cache::GetInstance()->Set("YqRoomConfigCache.strGroupId", "group-1");
        Cache::GetInstance()->Set("YqRoomConfigCache.strUserId", "t1");
        m_data.strFromUserId = "t1";
        m_data.strFromUserName = "Ms Li";
        m_data.strFromUserAvatar = "https://img.localhost/a.png";
        m_data.strTargetUserId = "t2";
        // Never on the wire:
        m_data.strTargetUserName = "Mr Wu";
        m_data.strTargetUserAvatar = "https://img.localhost/b.png";
        m_data.nUserType = 2;
        m_data.nConnectMode = 1;
        // A fractional millisecond value, so the kick messages must carry it without rounding.
        m_data.dTimeStamp = 1702540800123.5;
        // Board data is already JSON text; type 13 sends it as the element's data string
        // unchanged.
        m_data.strBoardData = "{\"board\":\"x\",\"seq\":1}";
    }

    YqIMCustomMsgData_t m_data;
};

// Data string of the teacher-keyed types: JSON text escaped into a JSON string, with the record's
// sender id, name and avatar as teacher fields and its target id as targetTeacherId; the target
// name and avatar are not sent.
const char *const kTeacherData =
    R"("{\"targetTeacherId\": \"t2\", \"teacherId\": \"t1\", \"teacherImg\": \"https://img.localhost/a.png\", \"teacherName\": \"Ms Li\"}")";

// One custom element, elem_type 3, whose data is already JSON string text; ext defaults to
// sync-operation, the extension the classifier expects on sync messages.
std::string SyncElement(const std::string &dataText, const std::string &desc,
                        const std::string &ext = "sync-operation") {
    return "[{\"custom_elem_data\": " + dataText + ", \"custom_elem_desc\": \"" + desc + "\", \"custom_elem_ext\": \"" +
           ext + "\", \"elem_type\": 3}]";
}

TEST_F(YqImMessageTest, SendTypesHaveTheirGoldenWireTexts) {
    struct Case {
        int type;
        std::string convId;
        std::string elements;
    } cases[] = {
        {1, "room-1", SyncElement(kTeacherData, "requestJoinLive")},
        {2, "room-1", SyncElement(kTeacherData, "applyCanceled")},
        {3, "room-1", SyncElement(kTeacherData, "agreeJoinLive")},
        {4, "room-1", SyncElement(kTeacherData, "refuseJoinLive")},
        {5, "room-1", SyncElement(kTeacherData, "inviteQuitLive")},
        {6, "room-1", SyncElement(kTeacherData, "agreeOthersJoinLive")},
        {7, "room-1", SyncElement(kTeacherData, "refuseOthersJoinLive")},
        {8, "room-1", SyncElement(kTeacherData, "inviteJoinLive")},
        {9, "room-1", SyncElement(kTeacherData, "cancelInvite")},
        {10, "room-1", SyncElement(kTeacherData, "teacherQuitLive")},
        {11, "group-1",
         SyncElement(
             R"("{\"from_user_avatar\": \"https://img.localhost/a.png\", \"from_user_id\": \"t1\", \"from_user_name\": \"Ms Li\", \"to_user_id\": \"t2\"}")",
             "closeConn")},
        {12, "room-1", SyncElement("\"null\"", "updateOnlineList")},
        {13, "room-1", SyncElement(R"("{\"board\":\"x\",\"seq\":1}")", "", "TXWhiteBoardExt")},
        {14, "room-1", SyncElement(R"("{\"timeStamp\": 1702540800123.5}")", "kickSubStream")},
        {15, "room-1", SyncElement(R"("{\"timeStamp\": 1702540800123.5}")", "kickSubStreamDone")},
        // Outside the table: no descriptor; up to 10 the T keys to the room.
        {0, "room-1", SyncElement(kTeacherData, "")},
        {17, "", SyncElement("\"null\"", "")},
    };
    // Types 1 to 15 each have a descriptor and payload shape: 11 goes to the group conversation
    // with from_ and to_ keys, 12 sends the string null, 13 passes board data under another
    // extension with no descriptor, and 14 and 15 carry only the time stamp. Type 0 keeps the
    // teacher payload without a descriptor; 17 gets neither payload nor conversation.
    for (const Case &c : cases) {
        YqImOutMsg out =
            YqImMessage::BuildSyncOperationMsg(static_cast<IM_SEND_MSG_TYPE>(c.type), m_data, FixedClock());
        EXPECT_EQ(out.strConvId, c.convId) << "type " << c.type;
        EXPECT_EQ(out.strMessage, Envelope(c.elements, "t1")) << "type " << c.type;
    }

    // Only the tick-teacher type builds a text element, elem_type 0, in the group conversation;
    // its content is JSON text with the teacher fields, beforeClass 1 and system_type 0.
    YqImOutMsg tick = YqImMessage::BuildTextMsg(IM_SEND_MSG_TYPE_TICK_TEACHER, m_data, FixedClock());
    EXPECT_EQ(tick.strConvId, "group-1");
    EXPECT_EQ(
        tick.strMessage,
        Envelope(
            R"([{"elem_type": 0, "text_elem_content": "{\"beforeClass\": 1, \"system_action\": \"tickTeacher\", \"system_type\": 0, \"teacherId\": \"t1\", \"teacherImg\": \"https://img.localhost/a.png\", \"teacherName\": \"Ms Li\"}"}])",
            "t1"));
    // A text build for any other type gives no conversation and the content null.
    YqImOutMsg other = YqImMessage::BuildTextMsg(IM_SEND_MSG_TYPE_REQUEST_JOIN_LIVE, m_data, FixedClock());
    EXPECT_EQ(other.strConvId, "");
    EXPECT_EQ(other.strMessage, Envelope(R"([{"elem_type": 0, "text_elem_content": "null"}])", "t1"));
}

TEST_F(YqImMessageTest, WebMessagesKeepTheirElementsAndNameThisUser) {
    EXPECT_EQ(YqImMessage::BuildWebMsg(R"([{"elem_type":0,"text_elem_content":"hi"}])", FixedClock()),
              Envelope(R"([{"elem_type": 0, "text_elem_content": "hi"}])", "t1"));
    // Element text that does not parse yields null elements; the sender is still the cached user.
    EXPECT_EQ(YqImMessage::BuildWebMsg("not json", FixedClock()), Envelope("null", "t1"));
    // The real clock: both times are now.
    const int64_t before = YqImMessage::Now();
    std::string err;
    const Json message = Json::parse(YqImMessage::BuildWebMsg("[]"), err);
    ASSERT_TRUE(err.empty());
    EXPECT_GE(message["message_client_time"].number_value(), static_cast<double>(before));
    EXPECT_LE(message["message_client_time"].number_value(), message["message_server_time"].number_value());
    EXPECT_LE(message["message_server_time"].number_value(), static_cast<double>(YqImMessage::Now()));
}

// Times past 2038 keep their integer text on the wire.
TEST_F(YqImMessageTest, TimesPast2038KeepTheirIntegerText) {
    // 2147483653 is INT_MAX plus 6, so it cannot pass through a 32-bit int; the exact digits must
    // appear.
    auto next = std::make_shared<int64_t>(2147483653LL);
    const std::string text = YqImMessage::BuildWebMsg("[]", [next] { return (*next)++; });
    EXPECT_NE(text.find("\"message_client_time\": 2147483653,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"message_server_time\": 2147483654}"), std::string::npos) << text;
}

// What was sent classifies back to the receiving class with the same fields.
TEST_F(YqImMessageTest, SentMessagesClassifyBackOnReceipt) {
    // Each send type with the class it must classify as on receipt. Types 5 to 10 map to
    // differently numbered classes, 11 and 15 are not recognised (0), and 16 is built as a text
    // message that returns as class 36, the tickTeacher class.
    struct Case {
        int sendType;
        int recvClass;
    } cases[] = {{1, 1}, {2, 2},  {3, 3},  {4, 4},   {5, 8},   {6, 9},   {7, 10}, {8, 6},
                 {9, 7}, {10, 5}, {11, 0}, {12, 29}, {13, 40}, {14, 41}, {15, 0}, {16, 36}};
    for (const Case &c : cases) {
        const auto type = static_cast<IM_SEND_MSG_TYPE>(c.sendType);
        const YqImOutMsg out = c.sendType == 16 ? YqImMessage::BuildTextMsg(type, m_data)
                                                : YqImMessage::BuildSyncOperationMsg(type, m_data);
        std::string err;
        const Json message = Json::parse(out.strMessage, err);
        ASSERT_TRUE(err.empty());
        // Built with the default clock, the test expects client and server times to be the same
        // second.
        EXPECT_EQ(message["message_client_time"].int_value(), message["message_server_time"].int_value());
        YqIMCustomMsgData_t data;
        // ElementsOf takes the element array of the first message in the array wrapping the built
        // message.
        EXPECT_EQ(YqImMessage::ClassifyImMsg(YqImMessage::ElementsOf(Json::array{message}), data), c.recvClass)
            << "send type " << c.sendType;
        // The teacher-keyed classes restore sender and target ids, but the target name is empty
        // because it is never sent.
        if (c.recvClass >= 1 && c.recvClass <= 10) {
            EXPECT_EQ(data.strFromUserId, "t1");
            EXPECT_EQ(data.strFromUserName, "Ms Li");
            EXPECT_EQ(data.strFromUserAvatar, "https://img.localhost/a.png");
            EXPECT_EQ(data.strTargetUserId, "t2");
            EXPECT_EQ(data.strTargetUserName, "");
        }
        // Board data and the fractional time stamp come back unchanged.
        if (c.recvClass == 40) {
            EXPECT_EQ(data.strBoardData, m_data.strBoardData);
        }
        if (c.recvClass == 41) {
            EXPECT_EQ(data.dTimeStamp, 1702540800123.5);
        }
        if (c.recvClass == 36) {
            EXPECT_EQ(data.strFromUserId, "t1");
            EXPECT_EQ(data.strFromUserAvatar, "https://img.localhost/a.png");
        }
    }
}

// Mirrors a custom element on the wire: a string payload is used as the data text as it is, any
// other JSON is dumped to text first.
Json Custom(const std::string &desc, const Json &payload, const std::string &ext = "sync-operation") {
    return Json::object{{"elem_type", 3},
                        {"custom_elem_desc", desc},
                        {"custom_elem_data", payload.is_string() ? payload.string_value() : payload.dump()},
                        {"custom_elem_ext", ext}};
}

Json Text(const std::string &content) {
    return Json::object{{"elem_type", 0}, {"text_elem_content", content}};
}

// Text element whose content is dumped JSON, the form system actions arrive in.
Json TextOf(const Json &content) {
    return Text(content.dump());
}

// As the SDK delivers them: an array of messages.
Json Delivered(const Json &element) {
    return Json::array{Json::object{{"message_elem_array", Json::array{element}}}};
}

// Received teacher payload: t3 targets t1, the cached user id.
const Json kTeacher =
    Json::object{{"teacherId", "t3"}, {"teacherName", "Mr Zhao"}, {"teacherImg", "img3"}, {"targetTeacherId", "t1"}};

struct Expect {
    // Expected people fields; any left out must read empty.
    std::string from = "", fromName = "", fromAvatar = "", target = "", targetName = "";
};

void ExpectPeople(const YqIMCustomMsgData_t &data, const Expect &e) {
    EXPECT_EQ(data.strFromUserId, e.from);
    EXPECT_EQ(data.strFromUserName, e.fromName);
    EXPECT_EQ(data.strFromUserAvatar, e.fromAvatar);
    EXPECT_EQ(data.strTargetUserId, e.target);
    EXPECT_EQ(data.strTargetUserName, e.targetName);
}

struct ClassCase {
    std::string name;
    Json message;
    int expected;
    std::function<void(const YqIMCustomMsgData_t &)> check;
};

TEST_F(YqImMessageTest, ReceivedMessagesClassifyByTheirKeys) {
    // teacherId, teacherName and teacherImg fill the from fields and targetTeacherId the target
    // id; the target name stays empty.
    const Expect teacher{"t3", "Mr Zhao", "img3", "t1", ""};
    auto teacherOnly = [teacher](const YqIMCustomMsgData_t &d) { ExpectPeople(d, teacher); };
    const Json sender = Json::object{{"from_user_id", "s1"}, {"from_user_name", "Stu"}, {"from_user_avatar", "sa"}};
    // An array payload: only the first entry is read, as senderOnly's s1 shows.
    const Json senderArray = Json::array{sender, Json::object{{"from_user_id", "s2"}}};
    auto senderOnly = [](const YqIMCustomMsgData_t &d) { ExpectPeople(d, Expect{"s1", "Stu", "sa", "", ""}); };
    const Json teacherAndSender = Json::object{
        {"teacherId", "t3"},    {"teacherName", "Mr Zhao"}, {"teacherImg", "img3"},    {"targetTeacherId", "t1"},
        {"from_user_id", "s1"}, {"from_user_name", "Stu"},  {"from_user_avatar", "sa"}};
    // With both key sets the from_user_ keys overwrite the teacher's from fields, while the target
    // still comes from targetTeacherId.
    auto teacherThenSender = [](const YqIMCustomMsgData_t &d) { ExpectPeople(d, Expect{"s1", "Stu", "sa", "t1", ""}); };

    // Rows give a name, the delivered value, the expected class and an optional field check. Flags
    // count only as JSON booleans: state 1 leaves bAutoConnectMicState false and micOn 1 gives 0.
    // Numbers from text messages are cut toward zero and held to the int range: -3.7 gives -3 and
    // 1e20 gives INT_MAX. updateOnlineList and its Cycle variant give 15 when ext_desc is
    // connect_success, 29 otherwise. live_nickname takes the first entry whose user_id is the
    // cached user, so a later duplicate for t1 is ignored.
    std::vector<ClassCase> cases = {
        {"requestJoinLive", Delivered(Custom("requestJoinLive", kTeacher)), 1, teacherOnly},
        {"applyCanceled", Delivered(Custom("applyCanceled", kTeacher)), 2, teacherOnly},
        {"agreeJoinLive", Delivered(Custom("agreeJoinLive", kTeacher)), 3, teacherOnly},
        {"refuseJoinLive", Delivered(Custom("refuseJoinLive", kTeacher)), 4, teacherOnly},
        {"teacherQuitLive", Delivered(Custom("teacherQuitLive", kTeacher)), 5, teacherOnly},
        {"inviteJoinLive", Delivered(Custom("inviteJoinLive", kTeacher)), 6, teacherOnly},
        {"cancelInvite", Delivered(Custom("cancelInvite", kTeacher)), 7, teacherOnly},
        {"inviteQuitLive", Delivered(Custom("inviteQuitLive", kTeacher)), 8, teacherOnly},
        {"agreeOthersJoinLive", Delivered(Custom("agreeOthersJoinLive", kTeacher)), 9, teacherOnly},
        {"refuseOthersJoinLive", Delivered(Custom("refuseOthersJoinLive", kTeacher)), 10, teacherOnly},
        {"remove_user",
         Delivered(Custom("remove_user", Json::object{{"teacherName", "Mr Zhao"},
                                                       {"targetTeacherId", "t1"},
                                                       {"from_user_id", "t1"},
                                                       {"request_union_id", "union-7"}})),
         11,
         [](const YqIMCustomMsgData_t &d) {
             // remove_user takes from_user_id and teacherName as sender and also keeps
             // request_union_id.
             ExpectPeople(d, Expect{"t1", "Mr Zhao", "", "", ""});
             EXPECT_EQ(d.strRequestUnionId, "union-7");
         }},
        {"AutoConnectMicStateChange", Delivered(Custom("AutoConnectMicStateChange", Json::object{{"state", true}})),
         12, [](const YqIMCustomMsgData_t &d) { EXPECT_TRUE(d.bAutoConnectMicState); }},
        {"AutoConnectMicStateChange number",
         Delivered(Custom("AutoConnectMicStateChange", Json::object{{"state", 1}})), 12,
         [](const YqIMCustomMsgData_t &d) { EXPECT_FALSE(d.bAutoConnectMicState); }},
        {"switchOthersMic true",
         Delivered(Custom("switchOthersMic", Json::object{{"targetTeacherId", "t1"}, {"micOn", true}})), 13,
         [](const YqIMCustomMsgData_t &d) {
             EXPECT_EQ(d.strTargetUserId, "t1");
             EXPECT_EQ(d.nMicOn, 1);
             // A flag that was not sent keeps -1, apart from the 0 a false or non-boolean value
             // gives.
             EXPECT_EQ(d.nCameraOn, -1);
         }},
        {"switchOthersMic number",
         Delivered(Custom("switchOthersMic", Json::object{{"targetTeacherId", "t1"}, {"micOn", 1}})), 13,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.nMicOn, 0); }},
        {"switchOthersCamera",
         Delivered(Custom("switchOthersCamera", Json::object{{"targetTeacherId", "t1"}, {"cameraOn", true}})), 14,
         [](const YqIMCustomMsgData_t &d) {
             EXPECT_EQ(d.nCameraOn, 1);
             EXPECT_EQ(d.nMicOn, -1);
         }},
        {"switchOthersCamera off", Delivered(Custom("switchOthersCamera", Json::object{{"cameraOn", false}})), 14,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.nCameraOn, 0); }},
        {"connect_success",
         Delivered(Custom("updateOnlineList", Json::object{{"ext_desc", "connect_success"},
                                                           {"from_user_id", "s1"},
                                                           {"from_user_name", "Stu"},
                                                           {"from_user_avatar", "sa"}})),
         15, senderOnly},
        {"connect_success cycle",
         Delivered(Custom("updateOnlineListCycle", Json::object{{"ext_desc", "connect_success"}, {"from_user_id", "s1"}})),
         15, [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.strFromUserId, "s1"); }},
        {"connect_switch", Delivered(Custom("connect_switch", senderArray)), 16, senderOnly},
        {"invite_connect", Delivered(Custom("invite_connect", teacherAndSender)), 17, teacherThenSender},
        {"apply_connect", Delivered(Custom("apply_connect", senderArray)), 18, senderOnly},
        {"cancel_apply", Delivered(Custom("cancel_apply", sender)), 19, senderOnly},
        {"agree_apply", Delivered(Custom("agree_apply", sender)), 20, senderOnly},
        {"timeout_connect", Delivered(Custom("timeout_connect", sender)), 21, senderOnly},
        {"agree_invite", Delivered(Custom("agree_invite", sender)), 22, senderOnly},
        {"invited_timeout", Delivered(Custom("invited_timeout", sender)), 24, senderOnly},
        {"startLive", Delivered(Custom("startLive", Json::object{{"from_user_id", "t3"}, {"teacherId", "x"}})), 25,
         [](const YqIMCustomMsgData_t &d) { ExpectPeople(d, Expect{"t3", "", "", "", ""}); }},
        {"pauseLive", Delivered(Custom("pauseLive", Json::object{{"from_user_id", "t3"}})), 26,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.strFromUserId, "t3"); }},
        {"background_change",
         Delivered(Custom("background_change", Json::object{{"from_user_id", "t3"},
                                                            {"source_type", 1},
                                                            {"from_user_name", "Admin"},
                                                            {"operation_type", 2}})),
         27,
         [](const YqIMCustomMsgData_t &d) {
             // background_change reads from_user_id and from_user_name with the source and
             // operation types, which are 0 when absent.
             ExpectPeople(d, Expect{"t3", "Admin", "", "", ""});
             EXPECT_EQ(d.nSourceType, 1);
             EXPECT_EQ(d.nOperationType, 2);
         }},
        {"background_change defaults", Delivered(Custom("background_change", Json::object{})), 27,
         [](const YqIMCustomMsgData_t &d) {
             EXPECT_EQ(d.nSourceType, 0);
             EXPECT_EQ(d.nOperationType, 0);
         }},
        {"switchToCamera",
         Delivered(Custom("switchToCamera", Json::object{{"switchUser", "t4"}, {"teacherName", "Mr Wu"}})), 28,
         [](const YqIMCustomMsgData_t &d) { ExpectPeople(d, Expect{"t4", "Mr Wu", "", "", ""}); }},
        {"updateOnlineList", Delivered(Custom("updateOnlineList", Json())), 29, nullptr},
        {"updateOnlineListCycle", Delivered(Custom("updateOnlineListCycle", Json::object{{"ext_desc", "x"}})), 29,
         nullptr},
        {"stopTryAlive", Delivered(Custom("stopTryAlive", Json())), 30, nullptr},
        {"aliveHeat", Delivered(TextOf(Json::object{{"system_action", "aliveHeat"}, {"heat", 1234}})), 31,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.nHeat, 1234); }},
        {"aliveHeat url-encoded", Delivered(Text("%7B%22system_action%22%3A%22aliveHeat%22%2C%22heat%22%3A7%7D")), 31,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.nHeat, 7); }},
        {"aliveHeat fraction", Delivered(TextOf(Json::object{{"system_action", "aliveHeat"}, {"heat", -3.7}})), 31,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.nHeat, -3); }},
        {"aliveHeat huge", Delivered(TextOf(Json::object{{"system_action", "aliveHeat"}, {"heat", 1e20}})), 31,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.nHeat, INT_MAX); }},
        {"showGiveLike", Delivered(TextOf(Json::object{{"system_action", "showGiveLike"}, {"totalLike", 99}})), 32,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.nLikeNum, 99); }},
        {"group tips join", Delivered(Json::object{{"group_tips_elem_tip_type", 1}}), 34, nullptr},
        {"group tips other", Delivered(Json::object{{"group_tips_elem_tip_type", 2}}), 0, nullptr},
        {"group report", Delivered(Json::object{{"group_report_elem_user_data", "%7B%22pv%22%3A12%2C%22num%22%3A3%7D"}}),
         35,
         [](const YqIMCustomMsgData_t &d) {
             // The group report data is percent-decoded JSON whose pv and num fill nPv and
             // nLikeNum; text that does not parse still gives 35 with both 0, while the data text
             // 0 gives 46.
             EXPECT_EQ(d.nPv, 12);
             EXPECT_EQ(d.nLikeNum, 3);
         }},
        {"group report not json", Delivered(Json::object{{"group_report_elem_user_data", "%7Bpv"}}), 35,
         [](const YqIMCustomMsgData_t &d) {
             EXPECT_EQ(d.nPv, 0);
             EXPECT_EQ(d.nLikeNum, 0);
         }},
        {"tickTeacher text",
         Delivered(TextOf(Json::object{{"system_action", "tickTeacher"},
                                       {"teacherId", "t3"},
                                       {"teacherName", "Mr Zhao"},
                                       {"teacherImg", "img3"},
                                       {"targetTeacherId", "t9"}})),
         36, [](const YqIMCustomMsgData_t &d) { ExpectPeople(d, Expect{"t3", "Mr Zhao", "img3", "", ""}); }},
        {"tickTeacher custom", Delivered(Custom("tickTeacher", kTeacher)), 36, teacherOnly},
        {"live_nickname",
         Delivered(TextOf(Json::object{
             {"system_action", "live_nickname"},
             {"data", Json::array{Json::object{{"user_id", "t9"}, {"custom_name", "Other"}},
                                  Json::object{{"user_id", "t1"}, {"custom_name", "Teacher Li"}},
                                  Json::object{{"user_id", "t1"}, {"custom_name", "Second"}}}}})),
         37, [](const YqIMCustomMsgData_t &d) { ExpectPeople(d, Expect{"", "", "", "t1", "Teacher Li"}); }},
        {"live_nickname not me",
         Delivered(TextOf(Json::object{{"system_action", "live_nickname"},
                                       {"data", Json::array{Json::object{{"user_id", "t9"}, {"custom_name", "X"}}}}})),
         37, [](const YqIMCustomMsgData_t &d) { ExpectPeople(d, Expect{}); }},
        {"text other action", Delivered(TextOf(Json::object{{"system_action", "somethingNew"}})), 38, nullptr},
        {"text not json", Delivered(Text("hello everyone")), 38, nullptr},
        {"text truncated escape", Delivered(Text("%7B%22system_action%22%3A%22aliveHeat%22%7")), 38, nullptr},
        {"text not a string", Delivered(Json::object{{"text_elem_content", 5}}), 38, nullptr},
        {"updateCustomTemplate", Delivered(Custom("updateCustomTemplate", Json())), 39, nullptr},
        {"board", Delivered(Custom("", Json("raw board {data"), "TXWhiteBoardExt")), 40,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.strBoardData, "raw board {data"); }},
        {"kickSubStream", Delivered(Custom("kickSubStream", Json::object{{"timeStamp", 1702540800123.5}})), 41,
         [](const YqIMCustomMsgData_t &d) { EXPECT_EQ(d.dTimeStamp, 1702540800123.5); }},
        {"updateCoursewareList", Delivered(Custom("updateCoursewareList", teacherAndSender)), 42, teacherThenSender},
        {"updateWhiteboard", Delivered(Custom("updateWhiteboard", teacherAndSender)), 43, teacherThenSender},
        {"stopAlive", Delivered(TextOf(Json::object{{"system_action", "stopAlive"}})), 44, nullptr},
        {"pauseLive text", Delivered(TextOf(Json::object{{"system_action", "pauseLive"}})), 45, nullptr},
        {"stream stopped", Delivered(Json::object{{"group_report_elem_user_data", "0"}}), 46, nullptr},
        {"teacher warning",
         Delivered(Custom("super send alarm im",
                          Json::object{{"teacherId", "t3"}, {"content_zh", "请注意"}, {"content_en", "Take care"}},
                          "send-alarm-im")),
         47,
         [](const YqIMCustomMsgData_t &d) {
             // With an object payload the sender stays empty because teacherId is not read; the
             // array form takes from_user_id from its first entry.
             EXPECT_EQ(d.strFromUserId, "");
             EXPECT_EQ(d.strWarningZh, "请注意");
             EXPECT_EQ(d.strWarningEn, "Take care");
         }},
        {"teacher warning array",
         Delivered(Custom("super send alarm im",
                          Json::array{Json::object{{"from_user_id", "p1"}, {"content_zh", "中"}, {"content_en", "en"}}},
                          "send-alarm-im")),
         47,
         [](const YqIMCustomMsgData_t &d) {
             EXPECT_EQ(d.strFromUserId, "p1");
             EXPECT_EQ(d.strWarningZh, "中");
             EXPECT_EQ(d.strWarningEn, "en");
         }},
        // Not recognised.
        {"kickSubStreamDone", Delivered(Custom("kickSubStreamDone", Json::object{{"timeStamp", 1.0}})), 0, nullptr},
        {"closeConn", Delivered(Custom("closeConn", sender)), 0, nullptr},
        {"unknown descriptor", Delivered(Custom("fancyNewThing", kTeacher)), 0, nullptr},
        {"unknown extension", Delivered(Custom("requestJoinLive", kTeacher, "other-ext")), 0, nullptr},
        {"extension missing", Delivered(Json::object{{"custom_elem_desc", "requestJoinLive"}}), 0, nullptr},
        {"extension not a string", Delivered(Json::object{{"custom_elem_ext", 3}}), 0, nullptr},
        {"empty element array", Json::array{Json::object{{"message_elem_array", Json::array{}}}}, 0, nullptr},
        {"elements not an array", Json::array{Json::object{{"message_elem_array", "x"}}}, 0, nullptr},
        {"empty array", Json::array{}, 0, nullptr},
        {"not a message", Json("text"), 0, nullptr},
        {"null", Json(), 0, nullptr},
        // A bare message; of two messages and of two elements only the first counts.
        {"bare message", Json::object{{"message_elem_array", Json::array{Custom("stopTryAlive", Json())}}}, 30,
         nullptr},
        {"two messages",
         Json::array{Json::object{{"message_elem_array", Json::array{Custom("stopTryAlive", Json())}}},
                     Json::object{{"message_elem_array", Json::array{Custom("startLive", Json())}}}},
         30, nullptr},
        {"two elements",
         Json::array{Json::object{
             {"message_elem_array", Json::array{Custom("kickSubStreamDone", Json()), Custom("startLive", Json())}}}},
         0, nullptr},
    };
    // Beyond the descriptors: a text whose content is not a string, does not parse, or names an
    // unknown system_action gives 38; group tips give 34 for tip type 1 and 0 for type 2; a known
    // descriptor under another extension gives 0.
    for (const ClassCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record per case, so any people field a case does not fill must read empty.
        YqIMCustomMsgData_t data;
        // ElementsOf accepts a message array or a bare message and yields the first message's
        // elements; only the first element decides, so kickSubStreamDone ahead of startLive gives
        // 0, and values without an element array give 0.
        EXPECT_EQ(YqImMessage::ClassifyImMsg(YqImMessage::ElementsOf(c.message), data), c.expected);
        if (c.check) {
            c.check(data);
        }
    }
}

TEST_F(YqImMessageTest, OnlyARealUpdateOnlineListIsFlagged) {
    struct Case {
        const char *desc;
        Json payload;
        bool flagged;
    } cases[] = {
        {"updateOnlineList", Json(), true},
        {"updateOnlineList", Json::object{{"ext_desc", "connect_success"}}, true},
        {"updateOnlineListCycle", Json(), false},
        {"startLive", Json(), false},
    };
    // ClassifyImMsg here gets a bare element array; its optional flag is set only for the
    // updateOnlineList descriptor, even when connect_success makes the class 15, and not for
    // updateOnlineListCycle.
    for (const Case &c : cases) {
        bool flagged = false;
        YqIMCustomMsgData_t data;
        YqImMessage::ClassifyImMsg(Json::array{Custom(c.desc, c.payload)}, data, &flagged);
        EXPECT_EQ(flagged, c.flagged) << c.desc;
    }
    // Without a flag to set, classification still works.
    YqIMCustomMsgData_t data;
    // ClassifySyncOperationMsg takes one element; a null element gives 0.
    EXPECT_EQ(YqImMessage::ClassifySyncOperationMsg(Custom("updateOnlineList", Json()), data), 29);
    EXPECT_EQ(YqImMessage::ClassifySyncOperationMsg(Json(), data), 0);
}

TEST_F(YqImMessageTest, PercentDecodingIsBoundedAndKeepsOtherBytes) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a+b", "a+b"},
        {"%41", "A"},
        {"%4a", "J"},
        {"%zz", "3"},
        {"%G1", std::string(1, '\x01')},
        {"%1G", std::string(1, '\x10')},
        {"%", std::string(1, '\0')},
        {"abc%", std::string("abc") + '\0'},
        {"%4", "@"},
        {"x%2", std::string("x") + '\x20'},
        {"%%41", "\x04"
                 "1"},
        {"%7B%22pv%22%3A12%7D", "{\"pv\":12}"},
        {"", ""},
    };
    // Each escape combines its digits as (FromHex(hi) << 4) | FromHex(lo) and keeps the low byte:
    // %zz is 0x230 | 0x23 = 0x233, stored as 0x33, '3'; %G1 is 0x101, stored as 0x01. A missing
    // digit counts as 0, so %4 gives 0x40 '@' and a lone % a zero byte; %%41 reads '%' as 0 with
    // '4', giving 0x04, then keeps '1'. A '+' stays as it is.
    for (const Case &c : cases) {
        // Output is appended to, so the prefix must survive.
        std::string out = "keep:";
        YqImMessage::DecodeUrl(c.in, out);
        EXPECT_EQ(out, "keep:" + c.out) << c.in;
    }
    // A '%' in the last bytes of a text with nothing after it in memory.
    std::string exact(64, 'a');
    // The '%' is the last of 64 bytes and shrink_to_fit asks for no spare room after it; decoding
    // must stop at the text's end, still writing one zero byte for the escape.
    exact.back() = '%';
    exact.shrink_to_fit();
    std::string out;
    YqImMessage::DecodeUrl(exact, out);
    EXPECT_EQ(out.size(), 64u);
    EXPECT_EQ(out.back(), '\0');

    const struct {
        unsigned char in;
        unsigned char out;
    } digits[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'Z', 35}, {'a', 10},
                  {'f', 15}, {'z', 35}, {'%', 0},  {' ', 0},  {0xff, 0}, {'\0', 0}};
    // FromHex reads 0-9 and letters of either case as digits 0 to 35; any other byte, high ones
    // included, gives 0.
    for (const auto &d : digits) {
        EXPECT_EQ(YqImMessage::FromHex(d.in), d.out) << static_cast<int>(d.in);
    }
}

TEST_F(YqImMessageTest, CleanUpTurnsEmbeddedJsonIntoPlainJson) {
    // Literal backslash-n pairs, newlines and lone backslashes are removed.
    EXPECT_EQ(YqImMessage::FormatToJson("a\\nb\nc"), "abc");
    // Quotes touching an opening or closing brace or bracket are dropped, turning JSON kept inside
    // strings into nested JSON.
    EXPECT_EQ(YqImMessage::FormatToJson(R"({"data":"{\"pv\":1}","list":"[1,2]"})"),
              R"({"data":{"pv":1},"list":[1,2]})");
    // A whole string holding JSON loses its outer quotes the same way.
    EXPECT_EQ(YqImMessage::FormatToJson(R"("{\"pv\":12,\"num\":3}")"), R"({"pv":12,"num":3})");

    // Each step's text anywhere in the text makes the clean-up run; texts
    // that come near one without holding it are left as they are.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"x\"{", "x{"},
        {"\"{x", "{x"},
        {"{", "{"},
        {"}\"x", "}x"},
        {"\"[1]\"", "[1]"},
        {"a]\"", "a]"},
        {"a\\b", "ab"},
        {"\\", ""},
        {"ab\n", "ab"},
        {"\\nab", "ab"},
        {R"({"a":"}"})", R"({"a":"}})"},
        {R"({"a":[1,{"b":2}],"c":"x"})", R"({"a":[1,{"b":2}],"c":"x"})"},
        {"\" {", "\" {"},
        {"} \"", "} \""},
        {"\"", "\""},
        {"}", "}"},
        {"", ""},
    };
    // Each rewrite needs its exact pair, so a space between quote and brace leaves both; it
    // ignores JSON structure, as the brace-quote pair inside a string value shows. CleanUpJson
    // gives the same result in place.
    for (const auto &c : cases) {
        EXPECT_EQ(YqImMessage::FormatToJson(c.in), c.out) << c.in;
        std::string inPlace = c.in;
        YqImMessage::CleanUpJson(inPlace);
        EXPECT_EQ(inPlace, c.out) << c.in;
    }

    // Replacement scans left to right without rescanning what it inserted: aaaa with aa to a gives
    // aa, b to bb does not loop, and an empty pattern leaves the text unchanged.
    EXPECT_EQ(YqImMessage::StringReplace("aaaa", "aa", "a"), "aa");
    EXPECT_EQ(YqImMessage::StringReplace("abc", "b", "bb"), "abbc");
    EXPECT_EQ(YqImMessage::StringReplace("abc", "", "x"), "abc");
    EXPECT_EQ(YqImMessage::StringReplace("abcabc", "abc", ""), "");
    EXPECT_EQ(YqImMessage::StringReplace("", "a", "b"), "");
}

// Dropping elements from a received value keeps the rest as they came; a
// message left with none goes, and so does a value left with no message.
TEST_F(YqImMessageTest, WithoutDropsTheElementsAtTheGivenPlaces) {
    using Place = YqImMessage::Place;
    // A message with its element array and sender, keys in the order json11 writes them.
    const auto message = [](const std::string &sender, const std::string &elements) {
        return R"({"message_elem_array": )" + elements + R"(, "message_sender": ")" + sender + R"("})";
    };
    struct Case {
        std::string value;
        std::vector<Place> places;
        std::string expected; // json11's text; "null" for nothing left
    };
    // A place is {message index, element index}. A bare message counts as message 0, an
    // out-of-range place drops nothing, a message that had no elements is kept, non-message
    // entries such as 7 stay, and a plain number comes back unchanged.
    const std::vector<Case> cases = {
        {message("s", "[1, 2, 3]"), {{0, 1}}, message("s", "[1, 3]")},
        {message("s", "[1, 2]"), {{0, 0}, {0, 1}}, "null"},
        {message("s", "[1, 2]"), {{1, 0}}, message("s", "[1, 2]")},
        {message("s", "[1, 2]"), {}, message("s", "[1, 2]")},
        {"[" + message("a", "[1, 2]") + ", " + message("b", "[3]") + "]",
         {{0, 0}, {1, 0}},
         "[" + message("a", "[2]") + "]"},
        {"[" + message("a", "[1]") + ", " + message("b", "[3, 4]") + "]", {{0, 0}, {1, 0}, {1, 1}}, "null"},
        {"[" + message("a", "[]") + ", 7]", {{0, 0}}, "[" + message("a", "[]") + ", 7]"},
        {"5", {{0, 0}}, "5"},
    };
    for (const Case &c : cases) {
        std::string err;
        const Json value = Json::parse(c.value, err);
        ASSERT_TRUE(err.empty()) << c.value;
        // Both sides go through json11's dump, so the spacing of the expected text does not
        // matter.
        EXPECT_EQ(YqImMessage::Without(value, c.places).dump(), Json::parse(c.expected, err).dump()) << c.value;
    }
}

} // namespace
