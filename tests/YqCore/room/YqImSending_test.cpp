// Sending room messages through the IM stand-in: a golden row per send type,
// the refusal path, web messages and the SDK's later failure.
#include "ConnectMicFixture.h"

#include "LogCapture.h"

namespace {

// Registers the business environment with gtest at static initialisation, so it is set up once
// before any test of the binary runs; the pointer is kept only so the registration happens.
const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

class YqImSendingTest : public yqtest::ConnectMicTest {
protected:
    static YqImLogic *Im() { return YqImLogic::GetInstance(); }
    // Each send reads these fields, and the golden rows below expect exactly these values: teacher
    // u_teacher named 王老师 with avatar a.png, target u-2, time stamp 123.5 and the board data text.
    static YqIMCustomMsgData_t Data() {
        YqIMCustomMsgData_t data;
        data.strFromUserId = "u_teacher";
        data.strFromUserName = "王老师";
        data.strFromUserAvatar = "a.png";
        data.strTargetUserId = "u-2";
        data.dTimeStamp = 123.5;
        data.strBoardData = R"({"board":1})";
        return data;
    }
    // (conversation, element text) of the last message sent.
    static std::pair<std::string, std::string> LastSent() {
        // Only the last recorded TIMMsgSendMessage call counts: argument 0 is the conversation and
        // argument 2 the message JSON.
        const auto calls = ImSdkControl::CallsOf("TIMMsgSendMessage");
        // With no call, or fewer than three arguments, an empty pair comes back, so the caller's
        // comparisons fail instead of indexing past the end.
        if (calls.empty() || calls.back().vecArgs.size() < 3) {
            return {};
        }
        std::string err;
        const json11::Json message = json11::Json::parse(calls.back().vecArgs[2], err);
        // The first element is re-serialised with json11's dump, so the goldens use its form:
        // object keys in sorted order, written as "key": value and separated by ", ".
        return {calls.back().vecArgs[0], message["message_elem_array"][0].dump()};
    }
};

TEST_F(YqImSendingTest, EverySendTypeGoesOutAsItsGoldenElement) {
    // This is the teacher object as escaped text, exactly as it must appear inside the
    // custom_elem_data string, so the backslash-quotes are part of the golden.
    const std::string teacherKeys =
        R"({\"targetTeacherId\": \"u-2\", \"teacherId\": \"u_teacher\", \"teacherImg\": \"a.png\", \"teacherName\": \"王老师\"})";
    // Builds a custom element (elem_type 3); the extension defaults to sync-operation, and only
    // row 13 passes a different one.
    const auto custom = [](const std::string &data, const std::string &desc,
                           const std::string &ext = "sync-operation") {
        return R"({"custom_elem_data": ")" + data + R"(", "custom_elem_desc": ")" + desc +
               R"(", "custom_elem_ext": ")" + ext + R"(", "elem_type": 3})";
    };
    // Pairs the numeric send type with the conversation and the element text expected for it.
    struct Row {
        int type;
        const char *conv;
        std::string element;
    };
    // Types 1 to 15 in order; most go to conversation 3001, but type 11 goes to the group
    // @TGS#aroom1 with from_/to_ keys, type 12 carries the literal null, type 13 carries the board
    // data with an empty description, and types 14 and 15 carry the time stamp.
    const std::vector<Row> rows = {
        {1, "3001", custom(teacherKeys, "requestJoinLive")},
        {2, "3001", custom(teacherKeys, "applyCanceled")},
        {3, "3001", custom(teacherKeys, "agreeJoinLive")},
        {4, "3001", custom(teacherKeys, "refuseJoinLive")},
        {5, "3001", custom(teacherKeys, "inviteQuitLive")},
        {6, "3001", custom(teacherKeys, "agreeOthersJoinLive")},
        {7, "3001", custom(teacherKeys, "refuseOthersJoinLive")},
        {8, "3001", custom(teacherKeys, "inviteJoinLive")},
        {9, "3001", custom(teacherKeys, "cancelInvite")},
        {10, "3001", custom(teacherKeys, "teacherQuitLive")},
        {11, "@TGS#aroom1",
         custom(
             R"({\"from_user_avatar\": \"a.png\", \"from_user_id\": \"u_teacher\", \"from_user_name\": \"王老师\", \"to_user_id\": \"u-2\"})",
             "closeConn")},
        {12, "3001", custom("null", "updateOnlineList")},
        {13, "3001", custom(R"({\"board\":1})", "", "TXWhiteBoardExt")},
        {14, "3001", custom(R"({\"timeStamp\": 123.5})", "kickSubStream")},
        {15, "3001", custom(R"({\"timeStamp\": 123.5})", "kickSubStreamDone")},
    };
    for (const Row &row : rows) {
        // ASSERT stops the loop at the first refused send; streaming row.type tags every failure
        // with the row it came from.
        ASSERT_TRUE(Im()->SendSyncOperationImMsg(static_cast<IM_SEND_MSG_TYPE>(row.type), Data(), IM_CONV_TYPE_GROUP))
            << row.type;
        const auto sent = LastSent();
        EXPECT_EQ(sent.first, row.conv) << row.type;
        EXPECT_EQ(sent.second, row.element) << row.type;
    }
    // The tick-teacher send is a text element (elem_type 0) whose content is the escaped
    // system-action object, and it goes to the group conversation.
    ASSERT_TRUE(Im()->SendTextImMsg(IM_SEND_MSG_TYPE_TICK_TEACHER, Data(), IM_CONV_TYPE_GROUP));
    EXPECT_EQ(LastSent().first, "@TGS#aroom1");
    EXPECT_EQ(
        LastSent().second,
        R"({"elem_type": 0, "text_elem_content": "{\"beforeClass\": 1, \"system_action\": \"tickTeacher\", )"
        R"(\"system_type\": 0, \"teacherId\": \"u_teacher\", \"teacherImg\": \"a.png\", \"teacherName\": \"王老师\"}"})");
    // Other types: null content to no conversation, which the SDK refuses.
    EXPECT_FALSE(Im()->SendTextImMsg(IM_SEND_MSG_TYPE_REQUEST_JOIN_LIVE, Data(), IM_CONV_TYPE_GROUP));
    // The refused send still reaches the SDK, with an empty conversation and null text content.
    EXPECT_EQ(LastSent().first, "");
    EXPECT_EQ(LastSent().second, R"({"elem_type": 0, "text_elem_content": "null"})");
}

TEST_F(YqImSendingTest, RefusalIsReportedAndTheRefusalOfARequestLeavesTheViewFirst) {
    LogCapture log;
    // Return mode makes the SDK call itself return the error, so the send fails synchronously.
    ImSdkControl::FailNext("TIMMsgSendMessage", 10007, "refused", ImSdkControl::FailMode::Return);
    EXPECT_FALSE(Im()->SendSyncOperationImMsg(IM_SEND_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE, Data(), IM_CONV_TYPE_GROUP));
    // Even though the send failed, the view's request for u_teacher to u-2 was removed, exactly
    // once.
    EXPECT_EQ(m_view.CallsOf("RemoveConnectMicRequest"),
              std::vector<std::string>{"RemoveConnectMicRequest(u_teacher->u-2)"});
    EXPECT_TRUE(log.Contains("<<< Send im failure - code: 10007"));
    // Accepted, then failed later: only the callback's line.
    ImSdkControl::FailNext("TIMMsgSendMessage", 10016, "later", ImSdkControl::FailMode::Result);
    // Result mode lets the SDK accept the call, so the send reports true; the failure only arrives
    // through the callback, so the test pumps for up to 10 s for its log line and prints the whole
    // log if it never comes.
    EXPECT_TRUE(Im()->SendSyncOperationImMsg(IM_SEND_MSG_TYPE_UPDATE_ONLINE_LIST, Data(), IM_CONV_TYPE_GROUP));
    ASSERT_TRUE(
        yqtest::PumpUntil([&] { return log.Contains("Send IM failure callback - code: 10016, desc: later"); }, 10000))
        << log.All();
}

TEST_F(YqImSendingTest, WebMessagesNameThisUserAndWaitForAGoodNetwork) {
    LogCapture log;
    // The web side passes its element array as JSON text; the message that goes out must name this
    // user (u_teacher) as its sender.
    ASSERT_TRUE(
        Im()->TranspondImMsgFromWeb("3001", IM_CONV_TYPE_GROUP, R"([{"elem_type": 0, "text_elem_content": "hi"}])"));
    const auto calls = ImSdkControl::CallsOf("TIMMsgSendMessage");
    ASSERT_FALSE(calls.empty());
    std::string err;
    const json11::Json message = json11::Json::parse(calls.back().vecArgs[2], err);
    EXPECT_EQ(message["message_sender"].string_value(), "u_teacher");
    EXPECT_EQ(message["message_elem_array"][0]["text_elem_content"].string_value(), "hi");

    // The earlier call is cleared so that the emptiness check below sees only the second send.
    ImSdkControl::ClearCalls();
    // With the network flag set the send is refused before it reaches the SDK, and the log shows
    // code -1; the flag is set back to false before the checks.
    Room()->SetNetWorkQuality(true);
    EXPECT_FALSE(Im()->TranspondImMsgFromWeb("3001", IM_CONV_TYPE_GROUP, "[]"));
    Room()->SetNetWorkQuality(false);
    EXPECT_TRUE(ImSdkControl::CallsOf("TIMMsgSendMessage").empty());
    EXPECT_TRUE(log.Contains("<<< Send im failure - code: -1"));
}

} // namespace
