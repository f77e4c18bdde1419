/*
 * Exercises an in-process IM SDK through its C functions and uses ImSdkControl to set up peers and
 * groups, inject events, failures and delays, and inspect what the SDK recorded. The SDK delivers
 * results and events on its own thread through plain function callbacks. Those callbacks append to
 * global Collector objects, and the tests wait on the collectors for a given count before they
 * check anything. Gate can hold the SDK thread inside a callback so that state between a call and
 * its result can be seen. SetUp and TearDown reset the SDK, the collectors and the gate around
 * every test, and Enter brings the SDK to initialised, logged in and joined to room-1.
 */
#include <ImSdk.h>
#include <ImSdkControl.h>

#include "Collector.h"

#include <gtest/gtest.h>
#include <json11.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Result {
    int code;
    std::string desc;
    std::string json;
    const void *userData;
    // Whether the callback ran on the SDK's own thread, as ImSdkControl reports when the result
    // arrives.
    bool onSdkThread;
};

struct Event {
    std::string kind;
    // The status or event value, widened to int so that one record can hold both conversation and
    // network events.
    int value;
    std::string text;
    const void *userData;
};

Collector<Result> g_results;
Collector<std::string> g_messages;
Collector<std::string> g_otherMessages;
Collector<Event> g_events;
// Distinct addresses to pass as user data; tests compare pointers, never the values.
const int kTag = 42;
const int kOtherTag = 7;

std::string Str(const char *text) {
    // Null C strings from the SDK become empty strings, so callbacks never build a std::string
    // from null.
    return text ? text : "";
}

void OnResult(int code, const char *desc, const char *json, const void *userData) {
    g_results.Add(Result{code, Str(desc), Str(json), userData, ImSdkControl::IsSdkThread()});
}

void OnMessage(const char *json, const void *userData) {
    // Registered in Enter with &kTag, so any other user data or thread means the SDK sent the
    // message to the wrong place.
    EXPECT_TRUE(ImSdkControl::IsSdkThread());
    EXPECT_EQ(userData, &kTag);
    g_messages.Add(Str(json));
}

void OnOtherMessage(const char *json, const void *) {
    g_otherMessages.Add(Str(json));
}

void OnConvEvent(ImSdkConvEvent event, const char *json, const void *userData) {
    g_events.Add(Event{"conv", event, Str(json), userData});
}

void OnNetwork(ImSdkNetworkStatus status, int code, const char *desc, const void *userData) {
    g_events.Add(Event{"network", status, std::to_string(code) + " " + Str(desc), userData});
}

void OnKicked(const void *userData) {
    g_events.Add(Event{"kicked", 0, "", userData});
}

void OnSigExpired(const void *userData) {
    g_events.Add(Event{"expired", 0, "", userData});
}

void OnTips(const char *json, const void *userData) {
    g_events.Add(Event{"tips", 0, Str(json), userData});
}

// One text message as the room sends them.
std::string TextMessage(const std::string &text) {
    // Element type 0 with text_elem_content is the shape this file reads back; delivered copies
    // show the real sender as message_sender, whatever this field holds.
    return json11::Json(json11::Json::object{
                            {"message_elem_array",
                             json11::Json::array{json11::Json::object{{"elem_type", 0}, {"text_elem_content", text}}}},
                            {"message_sender", "whoever"}})
        .dump();
}

json11::Json Parse(const std::string &text) {
    std::string err;
    json11::Json value = json11::Json::parse(text, err);
    // A parse error records a failure but still returns the value json11 produced, so the caller's
    // later checks fail instead of crashing.
    EXPECT_TRUE(err.empty()) << err << " in " << text;
    return value;
}

// Holds the SDK thread in a callback until released, so that tests can look
// at the state between a call and its result.
class Gate {
public:
    static Gate &Instance() {
        // One gate for the whole process, because a capture-less callback can reach it only
        // through static storage.
        static Gate gate;
        return gate;
    }
    // Has the result-callback signature, so it can be passed wherever a result callback is
    // expected and parks the SDK thread there.
    static void Block(int, const char *, const char *, const void *) { Instance().Wait(); }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_cv.notify_all();
        // Marks entry first so that WaitEntered can return, then waits at most 5 seconds for Open;
        // if the gate is already open it returns at once.
        m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_open; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns false if the SDK thread has not reached Wait within 5 seconds.
        return m_cv.wait_for(lock, std::chrono::seconds(5), [this] { return m_entered; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Closes the gate and clears the entry flag; SetUp calls it so that each test starts with a
    // closed, unentered gate.
    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        m_entered = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_entered = false;
};

class ImSdkTest : public testing::Test {
protected:
    void SetUp() override {
        ImSdkControl::Reset();
        g_results.Clear();
        g_messages.Clear();
        g_otherMessages.Clear();
        g_events.Clear();
        Gate::Instance().Reset();
    }

    void TearDown() override {
        // Opens the gate before resetting, so an SDK thread still parked in Wait is released and
        // the reset does not wait on it.
        Gate::Instance().Open();
        ImSdkControl::Reset();
    }

    Result ResultAt(size_t index) {
        // Waits until index + 1 results exist and records a failure if they never come; the
        // sentinel code -1 then makes the caller's checks fail.
        EXPECT_TRUE(g_results.WaitFor(index + 1)) << "no result " << index;
        auto items = g_results.Items();
        return index < items.size() ? items[index] : Result{-1, "", "", nullptr, false};
    }

    // Initialised, logged in as user, member of "room-1"; results cleared.
    void Enter(const std::string &user = "teacher-1") {
        // Passes whether the test created room-1 beforehand or Enter creates it now.
        ASSERT_TRUE(ImSdkControl::CreateGroup("room-1") || ImSdkControl::HasGroup("room-1"));
        ASSERT_EQ(TIMInit(1400000001, "{}"), IMSDK_OK);
        TIMAddRecvNewMsgCallback(OnMessage, &kTag);
        ASSERT_EQ(TIMLogin(user.c_str(), "sig-1", OnResult, &kTag), IMSDK_OK);
        // Login is result 0 and the join is result 1; after WaitIdle both collectors are cleared,
        // so each test counts its own results from index 0.
        ASSERT_EQ(ResultAt(0).code, IMSDK_OK);
        ASSERT_EQ(TIMGroupJoin("room-1", "hello", OnResult, &kTag), IMSDK_OK);
        ASSERT_EQ(ResultAt(1).code, IMSDK_OK);
        ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
        g_results.Clear();
        g_events.Clear();
    }
};

TEST_F(ImSdkTest, InitChecksItsArgumentsAndCallsNeedInit) {
    // Every call before TIMInit fails at once with NOT_INITIALIZED, and so does TIMUninit.
    EXPECT_EQ(TIMLogin("u", "s", OnResult, nullptr), IMSDK_ERR_NOT_INITIALIZED);
    EXPECT_EQ(TIMGroupJoin("g", "", OnResult, nullptr), IMSDK_ERR_NOT_INITIALIZED);
    EXPECT_EQ(TIMSetConfig("{}", OnResult, nullptr), IMSDK_ERR_NOT_INITIALIZED);
    EXPECT_EQ(TIMLogout(OnResult, nullptr), IMSDK_ERR_NOT_INITIALIZED);
    EXPECT_EQ(TIMUninit(), IMSDK_ERR_NOT_INITIALIZED);

    // Rejected at once: app id 0, a null config, a config that is not valid JSON, and a log path
    // that is not a string.
    EXPECT_EQ(TIMInit(0, "{}"), IMSDK_ERR_INVALID_PARAM);
    EXPECT_EQ(TIMInit(1, nullptr), IMSDK_ERR_INVALID_PARAM);
    EXPECT_EQ(TIMInit(1, "{\"sdk_config_log_file_path\":\"/tmp/a\" oops"), IMSDK_ERR_INVALID_PARAM);
    EXPECT_EQ(TIMInit(1, "{\"sdk_config_log_file_path\":3}"), IMSDK_ERR_INVALID_PARAM);
    EXPECT_EQ(TIMInit(1, "{\"sdk_config_config_file_path\":\"/a\", \"sdk_config_log_file_path\":\"/a\"}"), IMSDK_OK);
    EXPECT_EQ(TIMGetLoginStatus(), kImSdkLoginStatusNotLoggedIn);
    EXPECT_STRNE(TIMGetSDKVersion(), "");
    EXPECT_EQ(TIMUninit(), IMSDK_OK);
    // Calls refused on the spot never call the result callback.
    EXPECT_EQ(g_results.Size(), 0u);
}

TEST_F(ImSdkTest, LoginResultComesLaterOnTheSdkThreadWithTheUserData) {
    ASSERT_EQ(TIMInit(1400000001, "{}"), IMSDK_OK);
    // Registered with a different tag from the login so that each callback is seen to get its own
    // user data.
    TIMSetConvEventCallback(OnConvEvent, &kOtherTag);
    // Keep the SDK thread busy so that the state between call and result shows.
    ASSERT_EQ(TIMSetConfig("{}", Gate::Block, nullptr), IMSDK_OK);
    ASSERT_TRUE(Gate::Instance().WaitEntered());

    ASSERT_EQ(TIMLogin("teacher-1", "sig-1", OnResult, &kTag), IMSDK_OK);
    // The parked SDK thread cannot run the login, so the status stays LoggingIn and no result
    // exists yet.
    EXPECT_EQ(TIMGetLoginStatus(), kImSdkLoginStatusLoggingIn);
    EXPECT_EQ(g_results.Size(), 0u);
    Gate::Instance().Open();

    Result result = ResultAt(0);
    EXPECT_EQ(result.code, IMSDK_OK);
    EXPECT_EQ(result.userData, &kTag);
    EXPECT_TRUE(result.onSdkThread);
    EXPECT_EQ(TIMGetLoginStatus(), kImSdkLoginStatusLoggedIn);
    EXPECT_EQ(ImSdkControl::ClientUserId(), "teacher-1");

    // Conversations start, then finish, after the login result.
    ASSERT_TRUE(g_events.WaitFor(2));
    auto events = g_events.Items();
    EXPECT_EQ(events[0].value, kImSdkConvEventStart);
    EXPECT_EQ(events[1].value, kImSdkConvEventFinish);
    EXPECT_EQ(events[0].userData, &kOtherTag);
}

TEST_F(ImSdkTest, LoginFailsWithoutAUsableSignature) {
    ASSERT_EQ(TIMInit(1400000001, "{}"), IMSDK_OK);
    // An empty or null user id is refused at once; an empty or null signature is accepted, and the
    // refusal comes later as INVALID_USER_SIG in the result.
    EXPECT_EQ(TIMLogin("", "sig", OnResult, &kTag), IMSDK_ERR_INVALID_PARAM);
    EXPECT_EQ(TIMLogin(nullptr, "sig", OnResult, &kTag), IMSDK_ERR_INVALID_PARAM);

    ASSERT_EQ(TIMLogin("teacher-1", "", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(0).code, IMSDK_ERR_INVALID_USER_SIG);
    EXPECT_EQ(ResultAt(0).userData, &kTag);
    EXPECT_EQ(TIMGetLoginStatus(), kImSdkLoginStatusNotLoggedIn);

    ASSERT_EQ(TIMLogin("teacher-1", nullptr, OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(1).code, IMSDK_ERR_INVALID_USER_SIG);
    // Logged in as someone else, a login is refused at once.
    ASSERT_EQ(TIMLogin("teacher-1", "sig", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(2).code, IMSDK_OK);
    EXPECT_EQ(TIMLogin("teacher-2", "sig", OnResult, &kTag), IMSDK_ERR_ALREADY_LOGGED_IN);
}

TEST_F(ImSdkTest, GroupMessagesReachTheOtherMembersOnly) {
    ASSERT_TRUE(ImSdkControl::CreateGroup("room-2"));
    ImSdkControl::AddPeer("student-b");
    ImSdkControl::AddPeer("student-c");
    Enter();
    ASSERT_TRUE(ImSdkControl::JoinGroup("student-b", "room-1"));
    ASSERT_TRUE(ImSdkControl::JoinGroup("student-c", "room-2"));

    // The buffer is filled before the call returns, as the check that follows shows before any
    // result is read.
    char messageId[128] = "untouched";
    ASSERT_EQ(TIMMsgSendMessage("room-1", kImSdkConvGroup, TextMessage("hi").c_str(), messageId, OnResult, &kTag),
              IMSDK_OK);
    EXPECT_STRNE(messageId, "untouched");
    Result sent = ResultAt(0);
    EXPECT_EQ(sent.code, IMSDK_OK);
    EXPECT_EQ(sent.userData, &kTag);

    ASSERT_TRUE(ImSdkControl::WaitInbox("student-b", 1, 5000));
    // student-c is in room-2 only, so nothing from room-1 reaches it.
    EXPECT_TRUE(ImSdkControl::Inbox("student-c").empty());
    json11::Json delivered = Parse(ImSdkControl::Inbox("student-b")[0]);
    ASSERT_TRUE(delivered.is_array());
    ASSERT_EQ(delivered.array_items().size(), 1u);
    const json11::Json &message = delivered[0];
    // The delivered copy names the logged-in user as sender, not the "whoever" that TextMessage
    // wrote.
    EXPECT_EQ(message["message_sender"].string_value(), "teacher-1");
    EXPECT_EQ(message["message_conv_id"].string_value(), "room-1");
    EXPECT_EQ(message["message_msg_id"].string_value(), messageId);
    EXPECT_EQ(message["message_elem_array"][0]["text_elem_content"].string_value(), "hi");
    // The send result's JSON carries the same message id that was written into the buffer.
    EXPECT_EQ(Parse(sent.json)["message_msg_id"].string_value(), messageId);

    // The sender does not receive its own message; a member's message
    // reaches it as a JSON array text on the SDK thread.
    EXPECT_EQ(ImSdkControl::SendAs("student-b", "room-1", TextMessage("hello teacher")), IMSDK_OK);
    ASSERT_TRUE(g_messages.WaitFor(1));
    json11::Json received = Parse(g_messages.Items()[0]);
    ASSERT_TRUE(received.is_array());
    EXPECT_EQ(received[0]["message_sender"].string_value(), "student-b");
    EXPECT_EQ(received[0]["message_elem_array"][0]["text_elem_content"].string_value(), "hello teacher");
    // student-b's inbox still holds only teacher-1's message; its own message did not come back to
    // it.
    EXPECT_EQ(ImSdkControl::Inbox("student-b").size(), 1u);

    // Only members speak; the platform speaks to every member.
    EXPECT_EQ(ImSdkControl::SendAs("student-c", "room-1", TextMessage("x")), IMSDK_ERR_NOT_GROUP_MEMBER);
    EXPECT_EQ(ImSdkControl::InjectMessage("room-1", "administrator", TextMessage("notice")), IMSDK_OK);
    ASSERT_TRUE(g_messages.WaitFor(2));
    ASSERT_TRUE(ImSdkControl::WaitInbox("student-b", 2, 5000));
    EXPECT_EQ(Parse(g_messages.Items()[1])[0]["message_sender"].string_value(), "administrator");
    EXPECT_TRUE(ImSdkControl::Inbox("student-c").empty());
    // Injection checks its input too: an unknown group and text that is not JSON are refused.
    EXPECT_EQ(ImSdkControl::InjectMessage("room-9", "administrator", TextMessage("x")), IMSDK_ERR_GROUP_NOT_FOUND);
    EXPECT_EQ(ImSdkControl::InjectMessage("room-1", "administrator", "not json"), IMSDK_ERR_INVALID_PARAM);
}

TEST_F(ImSdkTest, SendingChecksArgumentsAtOnceAndTheGroupLater) {
    ASSERT_TRUE(ImSdkControl::CreateGroup("other-room"));
    Enter();
    const std::string text = TextMessage("hi");
    // Refused at once: conversation type 1 for a group, an empty group id, a message that is a
    // JSON array instead of an object, and a null message.
    EXPECT_EQ(TIMMsgSendMessage("room-1", 1, text.c_str(), nullptr, OnResult, nullptr), IMSDK_ERR_INVALID_PARAM);
    EXPECT_EQ(TIMMsgSendMessage("", 2, text.c_str(), nullptr, OnResult, nullptr), IMSDK_ERR_INVALID_PARAM);
    EXPECT_EQ(TIMMsgSendMessage("room-1", 2, "[1]", nullptr, OnResult, nullptr), IMSDK_ERR_INVALID_PARAM);
    EXPECT_EQ(TIMMsgSendMessage("room-1", 2, nullptr, nullptr, OnResult, nullptr), IMSDK_ERR_INVALID_PARAM);

    struct Case {
        const char *group;
        std::string message;
        int code;
    } cases[] = {
        {"no-such-room", text, IMSDK_ERR_GROUP_NOT_FOUND},
        {"other-room", text, IMSDK_ERR_NOT_GROUP_MEMBER},
        {"room-1", "{\"message_elem_array\":[]}", IMSDK_ERR_INVALID_MESSAGE},
        {"room-1", "{\"message_elem_array\":null}", IMSDK_ERR_INVALID_MESSAGE},
        {"room-1", text, IMSDK_OK},
    };
    // Each call returns OK at once and the group check arrives as result i, in send order: no
    // group, not a member, an empty element array, a null element array, and finally success.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        ASSERT_EQ(TIMMsgSendMessage(cases[i].group, 2, cases[i].message.c_str(), nullptr, OnResult, &kTag), IMSDK_OK);
        EXPECT_EQ(ResultAt(i).code, cases[i].code) << cases[i].group << " " << cases[i].message;
    }
}

TEST_F(ImSdkTest, GroupsAreCreatedJoinedQuitMutedAndDeleted) {
    ASSERT_TRUE(ImSdkControl::CreateGroup("room-2"));
    Enter();
    // An empty group id lets the SDK choose one; the result JSON holds the chosen id as group_id,
    // and the creator is the only member.
    ASSERT_EQ(TIMGroupCreate("{\"create_group_param_group_id\":\"\",\"create_group_param_group_name\":\"Class\"}",
                             OnResult, &kTag),
              IMSDK_OK);
    Result created = ResultAt(0);
    ASSERT_EQ(created.code, IMSDK_OK);
    const std::string groupId = Parse(created.json)["group_id"].string_value();
    ASSERT_TRUE(ImSdkControl::HasGroup(groupId));
    EXPECT_EQ(ImSdkControl::GroupMembers(groupId), std::vector<std::string>{"teacher-1"});
    // A group id that is not a string is refused at once.
    EXPECT_EQ(TIMGroupCreate("{\"create_group_param_group_id\":3}", OnResult, &kTag), IMSDK_ERR_INVALID_PARAM);

    // Mute a member: its messages are refused until the mute is lifted.
    ImSdkControl::AddPeer("student-b");
    ASSERT_TRUE(ImSdkControl::JoinGroup("student-b", "room-1"));
    const char *mute = "{\"group_modify_member_info_group_id\":\"room-1\",\"group_modify_member_info_identifier\":"
                       "\"teacher-1\",\"group_modify_member_info_modify_flag\":4,"
                       "\"group_modify_member_info_shutup_time\":60}";
    ASSERT_EQ(TIMGroupModifyMemberInfo(mute, OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(1).code, IMSDK_OK);
    // shutup_time sets the mute in seconds: 60 here, and 0 below lifts it.
    EXPECT_EQ(ImSdkControl::MuteSecondsLeft("room-1", "teacher-1"), 60);
    ASSERT_EQ(TIMMsgSendMessage("room-1", 2, TextMessage("x").c_str(), nullptr, OnResult, &kTag), IMSDK_OK);
    // Result indices carry on from 1 because nothing clears the collector in between.
    EXPECT_EQ(ResultAt(2).code, IMSDK_ERR_MEMBER_MUTED);
    const char *unmute = "{\"group_modify_member_info_group_id\":\"room-1\",\"group_modify_member_info_identifier\":"
                         "\"teacher-1\",\"group_modify_member_info_modify_flag\":4,"
                         "\"group_modify_member_info_shutup_time\":0}";
    ASSERT_EQ(TIMGroupModifyMemberInfo(unmute, OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(3).code, IMSDK_OK);
    ASSERT_EQ(TIMMsgSendMessage("room-1", 2, TextMessage("x").c_str(), nullptr, OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(4).code, IMSDK_OK);
    EXPECT_TRUE(ImSdkControl::WaitInbox("student-b", 1, 5000));

    // Join, quit and delete.
    ASSERT_EQ(TIMGroupJoin("room-2", "hi", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(5).code, IMSDK_OK);
    ASSERT_EQ(TIMGroupQuit("room-2", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(6).code, IMSDK_OK);
    ASSERT_EQ(TIMGroupQuit("room-2", OnResult, &kTag), IMSDK_OK);
    // A second quit from the same group reports NOT_GROUP_MEMBER.
    EXPECT_EQ(ResultAt(7).code, IMSDK_ERR_NOT_GROUP_MEMBER);
    ASSERT_EQ(TIMGroupJoin("room-9", "hi", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(8).code, IMSDK_ERR_GROUP_NOT_FOUND);
    ASSERT_EQ(TIMGroupDelete(groupId.c_str(), OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(9).code, IMSDK_OK);
    EXPECT_FALSE(ImSdkControl::HasGroup(groupId));
    // An empty group id for a join is refused at once, while an unknown one fails later in the
    // result.
    EXPECT_EQ(TIMGroupJoin("", "hi", OnResult, &kTag), IMSDK_ERR_INVALID_PARAM);
}

TEST_F(ImSdkTest, KickAndExpiredSignatureEndTheSession) {
    Enter();
    // Registered with null user data, and the event is then checked to carry exactly that null.
    TIMSetKickedOfflineCallback(OnKicked, nullptr);
    TIMSetUserSigExpiredCallback(OnSigExpired, &kTag);
    ImSdkControl::AddPeer("student-b");
    ASSERT_TRUE(ImSdkControl::JoinGroup("student-b", "room-1"));

    ASSERT_TRUE(ImSdkControl::KickOffline());
    ASSERT_TRUE(g_events.WaitFor(1));
    EXPECT_EQ(g_events.Items()[0].kind, "kicked");
    EXPECT_EQ(g_events.Items()[0].userData, nullptr);
    EXPECT_EQ(TIMGetLoginStatus(), kImSdkLoginStatusNotLoggedIn);
    // With no session left, a second kick reports false.
    EXPECT_FALSE(ImSdkControl::KickOffline());
    // Messages no longer reach a session that was kicked.
    EXPECT_EQ(ImSdkControl::SendAs("student-b", "room-1", TextMessage("x")), IMSDK_OK);
    EXPECT_EQ(TIMMsgSendMessage("room-1", 2, TextMessage("x").c_str(), nullptr, OnResult, &kTag),
              IMSDK_ERR_NOT_LOGGED_IN);

    // The same signature logs in again after a kick, not after it expired.
    ASSERT_EQ(TIMLogin("teacher-1", "sig-1", OnResult, &kTag), IMSDK_OK);
    ASSERT_EQ(ResultAt(0).code, IMSDK_OK);
    ASSERT_TRUE(ImSdkControl::ExpireUserSig());
    ASSERT_TRUE(g_events.WaitFor(2));
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    EXPECT_EQ(g_events.Items().back().kind, "expired");
    EXPECT_EQ(g_events.Items().back().userData, &kTag);
    // After expiry the old signature is refused in the result, and a new one logs in.
    ASSERT_EQ(TIMLogin("teacher-1", "sig-1", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(1).code, IMSDK_ERR_INVALID_USER_SIG);
    ASSERT_EQ(TIMLogin("teacher-1", "sig-2", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(2).code, IMSDK_OK);
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    EXPECT_EQ(g_messages.Size(), 0u);
}

TEST_F(ImSdkTest, NetworkLossHoldsMessagesAndFailsSends) {
    Enter();
    // Registered after Enter, so no network events from the login are recorded.
    TIMSetNetworkStatusListenerCallback(OnNetwork, &kTag);
    ImSdkControl::AddPeer("student-b");
    ASSERT_TRUE(ImSdkControl::JoinGroup("student-b", "room-1"));

    ImSdkControl::SetNetworkStatus(kImSdkNetworkDisconnected, 9001, "link down");
    ASSERT_TRUE(g_events.WaitFor(1));
    EXPECT_EQ(g_events.Items()[0].value, kImSdkNetworkDisconnected);
    EXPECT_EQ(g_events.Items()[0].text, "9001 link down");
    EXPECT_EQ(g_events.Items()[0].userData, &kTag);

    ASSERT_EQ(TIMMsgSendMessage("room-1", 2, TextMessage("x").c_str(), nullptr, OnResult, &kTag), IMSDK_OK);
    // While disconnected, a send is accepted at once and fails later with NETWORK.
    EXPECT_EQ(ResultAt(0).code, IMSDK_ERR_NETWORK);
    EXPECT_EQ(ImSdkControl::SendAs("student-b", "room-1", TextMessage("first")), IMSDK_OK);
    EXPECT_EQ(ImSdkControl::SendAs("student-b", "room-1", TextMessage("second")), IMSDK_OK);
    // Both peer messages are held: after the SDK is idle, none has been delivered.
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    EXPECT_EQ(g_messages.Size(), 0u);

    ImSdkControl::SetNetworkStatus(kImSdkNetworkConnected);
    // On reconnect the held messages arrive in the order they were sent.
    ASSERT_TRUE(g_messages.WaitFor(2));
    EXPECT_EQ(Parse(g_messages.Items()[0])[0]["message_elem_array"][0]["text_elem_content"].string_value(), "first");
    EXPECT_EQ(Parse(g_messages.Items()[1])[0]["message_elem_array"][0]["text_elem_content"].string_value(), "second");
    EXPECT_EQ(g_events.Items().back().value, kImSdkNetworkConnected);
}

TEST_F(ImSdkTest, InjectedFailuresShowAsReturnOrResult) {
    // Return mode makes the next call return the given code itself; the following TIMInit then
    // succeeds, so one call was failed.
    ImSdkControl::FailNext("TIMInit", 6013, "init refused", ImSdkControl::FailMode::Return);
    EXPECT_EQ(TIMInit(1400000001, "{}"), 6013);
    ASSERT_TRUE(ImSdkControl::CreateGroup("room-1"));
    ASSERT_EQ(TIMInit(1400000001, "{}"), IMSDK_OK);
    // Result mode lets the call return OK and puts the code and description into its result; the
    // failed login leaves the user logged out.
    ImSdkControl::FailNext("TIMLogin", 6206, "sig expired", ImSdkControl::FailMode::Result);
    ASSERT_EQ(TIMLogin("teacher-1", "sig", OnResult, &kTag), IMSDK_OK);
    Result failed = ResultAt(0);
    EXPECT_EQ(failed.code, 6206);
    EXPECT_EQ(failed.desc, "sig expired");
    EXPECT_EQ(failed.userData, &kTag);
    EXPECT_EQ(TIMGetLoginStatus(), kImSdkLoginStatusNotLoggedIn);
    ASSERT_EQ(TIMLogin("teacher-1", "sig", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(1).code, IMSDK_OK);

    ImSdkControl::FailNext("TIMGroupJoin", 10010, "refused", ImSdkControl::FailMode::Return);
    // A join failed in Return mode produces no result, so the successful join's result is index 2.
    EXPECT_EQ(TIMGroupJoin("room-1", "hi", OnResult, &kTag), 10010);
    ASSERT_EQ(TIMGroupJoin("room-1", "hi", OnResult, &kTag), IMSDK_OK);
    EXPECT_EQ(ResultAt(2).code, IMSDK_OK);

    // The last argument fails two calls: of three sends, results 3 and 4 carry 80001 and result 5
    // succeeds.
    ImSdkControl::FailNext("TIMMsgSendMessage", 80001, "dirty word", ImSdkControl::FailMode::Result, 2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(TIMMsgSendMessage("room-1", 2, TextMessage("x").c_str(), nullptr, OnResult, &kTag), IMSDK_OK);
    }
    EXPECT_EQ(ResultAt(3).code, 80001);
    EXPECT_EQ(ResultAt(4).code, 80001);
    EXPECT_EQ(ResultAt(5).code, IMSDK_OK);
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    // Six results: two logins, one join and three sends.
    EXPECT_EQ(g_results.Size(), 6u);
}

TEST_F(ImSdkTest, EveryCallIsRecordedWithItsArguments) {
    ASSERT_EQ(TIMInit(1400000001, "{}"), IMSDK_OK);
    TIMAddRecvNewMsgCallback(OnMessage, &kTag);
    TIMRemoveRecvNewMsgCallback(OnMessage);
    // A null result callback is allowed; it is recorded as "<null>".
    ASSERT_EQ(TIMLogin("teacher-1", "sig-1", nullptr, &kTag), IMSDK_OK);
    TIMGetLoginStatus();

    auto calls = ImSdkControl::Calls();
    // All five calls are recorded, TIMGetLoginStatus included.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].strFunction, "TIMInit");
    EXPECT_EQ(calls[0].vecArgs, (std::vector<std::string>{"1400000001", "{}"}));
    EXPECT_EQ(calls[1].strFunction, "TIMAddRecvNewMsgCallback");
    // A callback argument is recorded as text that is not "<null>" when a function is given.
    EXPECT_NE(calls[1].vecArgs[0], "<null>");
    EXPECT_EQ(calls[2].strFunction, "TIMRemoveRecvNewMsgCallback");
    EXPECT_EQ(calls[3].strFunction, "TIMLogin");
    ASSERT_EQ(calls[3].vecArgs.size(), 4u);
    EXPECT_EQ(calls[3].vecArgs[0], "teacher-1");
    EXPECT_EQ(calls[3].vecArgs[1], "sig-1");
    EXPECT_EQ(calls[3].vecArgs[2], "<null>");
    // Both calls received &kTag as user data, so their recorded texts match.
    EXPECT_EQ(calls[3].vecArgs[3], calls[1].vecArgs[1]);
    EXPECT_EQ(calls[4].strFunction, "TIMGetLoginStatus");
    EXPECT_EQ(ImSdkControl::CallsOf("TIMLogin").size(), 1u);
    ImSdkControl::ClearCalls();
    EXPECT_TRUE(ImSdkControl::Calls().empty());
}

TEST_F(ImSdkTest, ReceiversAreAddedAndRemovedAndRawTextPassesUnchanged) {
    Enter();
    TIMAddRecvNewMsgCallback(OnOtherMessage, &kOtherTag);
    // Raw text reaches every added receiver unchanged, even when it is not JSON.
    ImSdkControl::DeliverRaw("not even json");
    ASSERT_TRUE(g_messages.WaitFor(1));
    ASSERT_TRUE(g_otherMessages.WaitFor(1));
    EXPECT_EQ(g_messages.Items()[0], "not even json");

    TIMRemoveRecvNewMsgCallback(OnMessage);
    ImSdkControl::DeliverRaw("[]");
    ASSERT_TRUE(g_otherMessages.WaitFor(2));
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    // After OnMessage is removed, only OnOtherMessage gets the second delivery; waiting for idle
    // makes sure a late copy would have been counted.
    EXPECT_EQ(g_messages.Size(), 1u);

    TIMSetGroupTipsEventCallback(OnTips, &kTag);
    ImSdkControl::InjectGroupTips("room-1", "{\"group_tips_elem_tip_type\":1}");
    // Tips for room-9 reach no one, so exactly one event arrives, for room-1.
    ImSdkControl::InjectGroupTips("room-9", "{}");
    ASSERT_TRUE(g_events.WaitFor(1));
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    ASSERT_EQ(g_events.Size(), 1u);
    EXPECT_EQ(g_events.Items()[0].text, "{\"group_tips_elem_tip_type\":1}");
}

TEST_F(ImSdkTest, LogoutAndUninitEndTheSessionEvenFromACallback) {
    Enter();
    ASSERT_EQ(TIMLogout(OnResult, &kOtherTag), IMSDK_OK);
    Result out = ResultAt(0);
    EXPECT_EQ(out.code, IMSDK_OK);
    EXPECT_EQ(out.userData, &kOtherTag);
    EXPECT_EQ(TIMGetLoginStatus(), kImSdkLoginStatusNotLoggedIn);
    // A second logout is refused at once with NOT_LOGGED_IN.
    EXPECT_EQ(TIMLogout(OnResult, &kOtherTag), IMSDK_ERR_NOT_LOGGED_IN);

    // A callback that uninitialises the SDK: no deadlock, later results dropped.
    static std::atomic<int> uninitResult;
    uninitResult = -1; // a static: an earlier run in this process left its result
    // The first callback parks the SDK thread in the gate; the second TIMSetConfig is queued
    // behind it, and when the gate opens the callback uninitialises the SDK from the SDK thread.
    ASSERT_EQ(TIMSetConfig(
                  "{}",
                  [](int, const char *, const char *, const void *) {
                      Gate::Instance().Wait();
                      uninitResult = TIMUninit();
                  },
                  nullptr),
              IMSDK_OK);
    ASSERT_TRUE(Gate::Instance().WaitEntered());
    ASSERT_EQ(TIMSetConfig("{}", OnResult, &kTag), IMSDK_OK);
    Gate::Instance().Open();
    // Waits up to 500 × 10 ms = 5 seconds for the callback to store its result.
    for (int i = 0; i < 500 && uninitResult == -1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(uninitResult, IMSDK_OK);
    EXPECT_EQ(TIMSetConfig("{}", OnResult, &kTag), IMSDK_ERR_NOT_INITIALIZED);
    // And the SDK starts again.
    ASSERT_EQ(TIMInit(1400000001, "{}"), IMSDK_OK);
    ASSERT_EQ(TIMLogin("teacher-1", "sig-1", OnResult, &kTag), IMSDK_OK);
    // Result 0 is the logout and result 1 this login; the queued TIMSetConfig result was dropped
    // by the uninit, which leaves exactly two.
    EXPECT_EQ(ResultAt(1).code, IMSDK_OK);
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    EXPECT_EQ(g_results.Size(), 2u);
}

TEST_F(ImSdkTest, ResultDelayKeepsOrder) {
    ASSERT_EQ(TIMInit(1400000001, "{}"), IMSDK_OK);
    // Every result is held back 30 ms after its call.
    ImSdkControl::SetResultDelayMs(30);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(TIMSetConfig("{\"a\":1}", OnResult, &kTag), IMSDK_OK);
    ASSERT_EQ(TIMSetConfig("{\"a\":2}", OnResult, &kTag), IMSDK_OK);
    // The result JSON holds the config as re-serialised text, hence the space after the colon.
    EXPECT_EQ(ResultAt(1).json, "{\"a\": 2}");
    // At least 30 ms must pass before the second result, which shows the delay applies.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // The first result is still at index 0, so delayed results keep the order of their calls.
    EXPECT_EQ(ResultAt(0).json, "{\"a\": 1}");
}

TEST_F(ImSdkTest, ConcurrentSendersLoseNothingAndKeepEachSendersOrder) {
    Enter();
    const int kPeers = 4;
    const int kEach = 50;
    for (int p = 0; p < kPeers; ++p) {
        ImSdkControl::AddPeer("peer-" + std::to_string(p));
        ASSERT_TRUE(ImSdkControl::JoinGroup("peer-" + std::to_string(p), "room-1"));
    }
    std::vector<std::thread> senders;
    for (int p = 0; p < kPeers; ++p) {
        // Each peer thread sends the numbers 0 to 49 to room-1, while the main thread sends 50
        // messages of its own.
        senders.emplace_back([p] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_EQ(ImSdkControl::SendAs("peer-" + std::to_string(p), "room-1", TextMessage(std::to_string(i))),
                          IMSDK_OK);
            }
        });
    }
    for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(TIMMsgSendMessage("room-1", 2, TextMessage(std::to_string(i)).c_str(), nullptr, OnResult, &kTag),
                  IMSDK_OK);
    }
    for (std::thread &sender : senders) {
        sender.join();
    }
    // The logged-in user receives 4 × 50 = 200 peer messages but not its own 50.
    ASSERT_TRUE(g_messages.WaitFor(kPeers * kEach));
    ASSERT_TRUE(g_results.WaitFor(kEach));
    for (int p = 0; p < kPeers; ++p) {
        // Each peer receives the other three peers' 150 messages plus the logged-in user's 50,
        // which is 200, and never its own.
        EXPECT_TRUE(ImSdkControl::WaitInbox("peer-" + std::to_string(p), (kPeers - 1) * kEach + kEach, 5000));
    }
    std::map<std::string, int> next;
    for (const std::string &text : g_messages.Items()) {
        const json11::Json message = Parse(text)[0];
        const std::string sender = message["message_sender"].string_value();
        // next counts per sender, so each sender's texts must arrive as 0, 1, 2, … in the order
        // that sender sent them, whatever the interleaving between senders.
        EXPECT_EQ(message["message_elem_array"][0]["text_elem_content"].string_value(), std::to_string(next[sender]++));
    }
    // Exactly the four peers were seen as senders.
    EXPECT_EQ(next.size(), static_cast<size_t>(kPeers));
    for (const Result &result : g_results.Items()) {
        EXPECT_EQ(result.code, IMSDK_OK);
    }
}

} // namespace
