/*
 * Drives the YqIm wrapper against the SDK functions that ImSdkControl lets a test steer and
 * inspect. Each test resets that control, calls the wrapper, then checks the texts it handed each
 * SDK function (read back through CallsOf) and the callbacks that followed. The free callbacks
 * push what they receive into three global Collectors, which tests wait on because results and
 * events arrive on the SDK's thread. Enter brings a wrapper to a logged-in, joined state and then
 * clears the collectors, so a test counts its own results from index 0. A replaced nothrow
 * operator new lets one test make the wrapper's implementation fail to allocate.
 */
#include <YqIm.h>

#include <ImSdkControl.h>

#include "Collector.h"

#include <gtest/gtest.h>
#include <json11.hpp>

#include <cstdlib>
#include <new>
#include <string>

// Lets a test make the wrapper's allocation of its implementation fail.
// Every other nothrow allocation behaves as usual (and stays an ordinary
// operator-new allocation for the sanitizers).
namespace {
// Thread-local, so only allocations on the thread that sets it fail; an SDK thread running at the
// same time keeps allocating normally.
thread_local bool t_failNothrowNew = false;
}

// Replaces the global nothrow operator new: while the flag is set it returns null; otherwise it
// calls the throwing form and turns any exception into null, as the nothrow form must.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    if (t_failNothrowNew) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// A fresh wrapper per test; the class's own instance is the module's.
class TestIm : public YqIm {
public:
    // Each test builds its own wrapper through this subclass instead of sharing the one
    // GetInstance returns.
    TestIm() = default;
};

// One completion callback; userData is compared by address to show the wrapper handed back the
// caller's pointer.
struct Result {
    int code;
    std::string desc;
    std::string json;
    const void *userData;
};

// One event callback: kind names which callback fired, value holds its enum where it has one, and
// onSdkThread records whether it ran on the SDK's thread.
struct Event {
    std::string kind;
    int value;
    std::string text;
    const void *userData;
    bool onSdkThread;
};

// Filled from callbacks that may run on the SDK thread; cleared in SetUp and at the end of Enter.
Collector<Result> g_results;
// Only the message callback adds here, so its size shows whether that callback still fires after
// it is removed.
Collector<std::string> g_messages;
Collector<Event> g_events;
// Only the address of kTag is used, as a recognisable user-data pointer.
const int kTag = 42;

// Null text from the SDK becomes an empty string.
std::string Str(const char *text) {
    return text ? text : "";
}

void OnResult(int code, const char *desc, const char *json, const void *userData) {
    g_results.Add(Result{code, Str(desc), Str(json), userData});
}

void OnMessage(const char *json, const void *userData) {
    g_events.Add(Event{"message", 0, Str(json), userData, ImSdkControl::IsSdkThread()});
    g_messages.Add(Str(json));
}

void OnConvEvent(YqIMConvEvent event, const char *json, const void *userData) {
    g_events.Add(Event{"conv", event, Str(json), userData, ImSdkControl::IsSdkThread()});
}

// Code and description are joined by a space: 2801 and timeout give "2801 timeout".
void OnNetwork(YqIMNetworkStatus status, int code, const char *desc, const void *userData) {
    g_events.Add(
        Event{"network", status, std::to_string(code) + " " + Str(desc), userData, ImSdkControl::IsSdkThread()});
}

void OnKicked(const void *userData) {
    g_events.Add(Event{"kicked", 0, "", userData, ImSdkControl::IsSdkThread()});
}

void OnSigExpired(const void *userData) {
    g_events.Add(Event{"expired", 0, "", userData, ImSdkControl::IsSdkThread()});
}

// A parse error fails the current test and yields a null value.
json11::Json Parse(const std::string &text) {
    std::string err;
    json11::Json value = json11::Json::parse(text, err);
    EXPECT_TRUE(err.empty()) << err << " in " << text;
    return value;
}

// Builds a one-element text message from teacher-1 in the SDK's JSON layout.
std::string TextMessage(const std::string &text) {
    return json11::Json(json11::Json::object{
                            {"message_elem_array",
                             json11::Json::array{json11::Json::object{{"elem_type", 0}, {"text_elem_content", text}}}},
                            {"message_sender", "teacher-1"}})
        .dump();
}

// json11 keeps objects in a std::map, so keys come back sorted; that is why tests compare them
// against alphabetical lists.
std::vector<std::string> KeysOf(const json11::Json &object) {
    std::vector<std::string> keys;
    for (const auto &item : object.object_items()) {
        keys.push_back(item.first);
    }
    return keys;
}

const unsigned kAppId = 1400000001;
const char *kFolder = "/home/teacher/.config/Mivora/imsdk_log";

class YqImTest : public testing::Test {
protected:
    // The SDK control is reset before and after each test, so recorded calls, groups and peers
    // never carry over.
    void SetUp() override {
        ImSdkControl::Reset();
        g_results.Clear();
        g_messages.Clear();
        g_events.Clear();
    }

    void TearDown() override { ImSdkControl::Reset(); }

    // Waits until index+1 results have arrived; on timeout it records a failure and returns a code
    // -1 placeholder instead of reading past the end.
    Result ResultAt(size_t index) {
        EXPECT_TRUE(g_results.WaitFor(index + 1)) << "no result " << index;
        auto items = g_results.Items();
        return index < items.size() ? items[index] : Result{-1, "", "", nullptr};
    }

    // Initialised and logged in as teacher-1, in group "room-1".
    void Enter(YqIm &im) {
        // The group has to exist before GroupJoin; the login result is index 0 and the join result
        // is index 1.
        ImSdkControl::CreateGroup("room-1");
        // An ASSERT here returns only from Enter, so the calling test goes on after a failed
        // setup.
        ASSERT_EQ(im.Init(kAppId, kFolder), 0);
        ASSERT_EQ(im.Login("teacher-1", "sig-1", &kTag, OnResult), 0);
        ASSERT_EQ(ResultAt(0).code, 0);
        int joinTag = 0;
        ASSERT_EQ(im.GroupJoin("room-1", OnResult, &joinTag), 0);
        Result joined = ResultAt(1);
        ASSERT_EQ(joined.code, 0);
        EXPECT_EQ(joined.userData, &joinTag);
        // Waiting for the SDK to go idle before clearing keeps late callbacks from setup out of
        // the test's collectors.
        ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
        g_results.Clear();
        g_events.Clear();
    }
};

TEST_F(YqImTest, LoginNeedsAnApplicationIdStoredByInit) {
    TestIm im;
    // Before Init has stored an application id, Login returns -1 without calling the SDK.
    EXPECT_EQ(im.Login("teacher-1", "sig-1", &kTag, OnResult), -1);

    // Init with 0: the SDK refuses it and Login stays refused.
    EXPECT_NE(im.Init(0, kFolder), 0);
    // The refused id 0 leaves Login at -1, and TIMLogin is never called.
    EXPECT_EQ(im.Login("teacher-1", "sig-1", &kTag, OnResult), -1);
    EXPECT_TRUE(ImSdkControl::CallsOf("TIMLogin").empty());

    // A failed Init keeps a non-zero id, so Login reaches the SDK (which is
    // not initialised).
    ImSdkControl::FailNext("TIMInit", 6013, "", ImSdkControl::FailMode::Return);
    // FailNext makes the next TIMInit return 6013, which Init passes back unchanged.
    EXPECT_EQ(im.Init(kAppId, kFolder), 6013);
    // The id is kept despite the failure, so Login reaches the SDK; no result callback arrives
    // because the SDK is not initialised.
    EXPECT_NE(im.Login("teacher-1", "sig-1", &kTag, OnResult), -1);
    EXPECT_EQ(ImSdkControl::CallsOf("TIMLogin").size(), 1u);
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    EXPECT_EQ(g_results.Size(), 0u);
}

TEST_F(YqImTest, InitTextCarriesTheFolderAsValidJson) {
    struct Case {
        std::string folder;
        std::string text;
    } cases[] = {
        {kFolder, "{\"sdk_config_config_file_path\":\"/home/teacher/.config/Mivora/imsdk_log\", "
                  "\"sdk_config_log_file_path\":\"/home/teacher/.config/Mivora/imsdk_log\"}"},
        {"/home/o\"brien/a\\b/log", "{\"sdk_config_config_file_path\":\"/home/o\\\"brien/a\\\\b/log\", "
                                    "\"sdk_config_log_file_path\":\"/home/o\\\"brien/a\\\\b/log\"}"},
        {"/tmp/tab\there/line\nfeed\x01", "{\"sdk_config_config_file_path\":\"/tmp/tab\\there/line\\nfeed\\u0001\", "
                                          "\"sdk_config_log_file_path\":\"/tmp/tab\\there/line\\nfeed\\u0001\"}"},
        {"", "{\"sdk_config_config_file_path\":\"\", \"sdk_config_log_file_path\":\"\"}"},
        // The line separator is escaped as in every other JSON text of the client.
        {"/tmp/a\xe2\x80\xa8"
         "b",
         "{\"sdk_config_config_file_path\":\"/tmp/a\\u2028b\", "
         "\"sdk_config_log_file_path\":\"/tmp/a\\u2028b\"}"},
        // Far beyond the 478 bytes a fixed buffer would hold.
        {"/" + std::string(600, 'x'), ""},
    };
    // Each case resets the control and uses a fresh wrapper, so exactly one TIMInit call is
    // recorded.
    for (const Case &c : cases) {
        ImSdkControl::Reset();
        TestIm im;
        EXPECT_EQ(im.Init(kAppId, c.folder.c_str()), 0) << c.folder;
        auto calls = ImSdkControl::CallsOf("TIMInit");
        ASSERT_EQ(calls.size(), 1u);
        // The first recorded argument is the application id as decimal text; the second is the
        // configuration JSON.
        EXPECT_EQ(calls[0].vecArgs[0], std::to_string(kAppId));
        const std::string &text = calls[0].vecArgs[1];
        // An empty expected text means only the round trip is checked, as for the 601-byte folder.
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text);
        }
        // Parsing the text back must give the folder byte for byte under both keys, whatever
        // characters it holds.
        json11::Json config = Parse(text);
        EXPECT_EQ(config["sdk_config_config_file_path"].string_value(), c.folder);
        EXPECT_EQ(config["sdk_config_log_file_path"].string_value(), c.folder);
    }
    // A null folder is an empty one.
    ImSdkControl::Reset();
    TestIm im;
    EXPECT_EQ(im.Init(kAppId, nullptr), 0);
    // A null folder must produce exactly the text of the empty-folder case.
    EXPECT_EQ(ImSdkControl::CallsOf("TIMInit")[0].vecArgs[1], cases[3].text);
}

TEST_F(YqImTest, GroupCreationSendsTheNineKeysAndHandsBackUserData) {
    TestIm im;
    Enter(im);
    // The creation result carries the caller's user data, and the recorded text must match
    // exactly, spacing included.
    ASSERT_EQ(im.GroupCreate("Physics 101", OnResult, &kTag), 0);
    Result created = ResultAt(0);
    ASSERT_EQ(created.code, 0);
    EXPECT_EQ(created.userData, &kTag);

    auto calls = ImSdkControl::CallsOf("TIMGroupCreate");
    ASSERT_EQ(calls.size(), 1u);
    const std::string &text = calls[0].vecArgs[0];
    EXPECT_EQ(text, "{\"create_group_param_group_id\": \"\", \"create_group_param_group_type\": 4, "
                    "\"create_group_param_group_name\": \"Physics 101\", "
                    "\"create_group_param_group_member_array\": [], "
                    "\"create_group_param_notification\": \"group notification\", "
                    "\"create_group_param_introduction\": \"group introduction\", "
                    "\"create_group_param_face_url\": \"group face url\", "
                    "\"create_group_param_max_member_num\": 2000, \"create_group_param_add_option\": 2}");
    json11::Json param = Parse(text);
    // The sorted keys must be exactly these nine, with nothing more.
    EXPECT_EQ(KeysOf(param),
              (std::vector<std::string>{"create_group_param_add_option", "create_group_param_face_url",
                                        "create_group_param_group_id", "create_group_param_group_member_array",
                                        "create_group_param_group_name", "create_group_param_group_type",
                                        "create_group_param_introduction", "create_group_param_max_member_num",
                                        "create_group_param_notification"}));
    EXPECT_EQ(param["create_group_param_group_name"].string_value(), "Physics 101");
    EXPECT_TRUE(param["create_group_param_group_member_array"].is_array());
    EXPECT_EQ(param["create_group_param_max_member_num"].int_value(), 2000);

    // The new group's id comes from the result JSON and must exist in the SDK control.
    const std::string groupId = Parse(created.json)["group_id"].string_value();
    EXPECT_TRUE(ImSdkControl::HasGroup(groupId));

    // Delete and quit pass no user data.
    ASSERT_EQ(im.GroupQuit("room-1", OnResult), 0);
    ASSERT_EQ(im.GroupDelete(groupId.c_str(), OnResult), 0);
    EXPECT_EQ(ResultAt(1).code, 0);
    EXPECT_EQ(ResultAt(1).userData, nullptr);
    EXPECT_EQ(ResultAt(2).code, 0);
    EXPECT_FALSE(ImSdkControl::HasGroup(groupId));
    EXPECT_EQ(ImSdkControl::CallsOf("TIMGroupDelete")[0].vecArgs[2], "<null>");
    EXPECT_EQ(ImSdkControl::CallsOf("TIMGroupQuit")[0].vecArgs[2], "<null>");
    // GroupJoin during Enter sent this fixed request message.
    EXPECT_EQ(ImSdkControl::CallsOf("TIMGroupJoin")[0].vecArgs[1], "Want Join Group, Thank you");

    // A name that is not UTF-8 cannot become a JSON text.
    EXPECT_EQ(im.GroupCreate("bad \xff name", OnResult, &kTag), -1);
    EXPECT_EQ(ImSdkControl::CallsOf("TIMGroupCreate").size(), 1u);
}

TEST_F(YqImTest, MemberMuteSendsTheFourKeys) {
    TestIm im;
    Enter(im);
    ImSdkControl::AddPeer("student-b");
    // student-b must be in the group for the mute to land.
    ASSERT_TRUE(ImSdkControl::JoinGroup("student-b", "room-1"));
    ASSERT_EQ(im.ShutupGroupMember("room-1", "student-b", 30, OnResult), 0);
    EXPECT_EQ(ResultAt(0).code, 0);
    EXPECT_EQ(ResultAt(0).userData, nullptr);

    auto calls = ImSdkControl::CallsOf("TIMGroupModifyMemberInfo");
    ASSERT_EQ(calls.size(), 1u);
    // The mute sends four keys with the shutup time in seconds; afterwards the control reports 30
    // seconds left for that member.
    EXPECT_EQ(calls[0].vecArgs[0],
              "{\"group_modify_member_info_group_id\": \"room-1\", \"group_modify_member_info_identifier\": "
              "\"student-b\", \"group_modify_member_info_modify_flag\": 4, \"group_modify_member_info_shutup_time\": "
              "30}");
    json11::Json param = Parse(calls[0].vecArgs[0]);
    EXPECT_EQ(KeysOf(param), (std::vector<std::string>{
                                 "group_modify_member_info_group_id", "group_modify_member_info_identifier",
                                 "group_modify_member_info_modify_flag", "group_modify_member_info_shutup_time"}));
    EXPECT_EQ(param["group_modify_member_info_shutup_time"].int_value(), 30);
    EXPECT_EQ(ImSdkControl::MuteSecondsLeft("room-1", "student-b"), 30);
}

TEST_F(YqImTest, MessagesReachMembersOfTheGroupOnly) {
    TestIm im;
    // room-2 and the peers are set up before Enter, which clears only the collectors.
    ImSdkControl::CreateGroup("room-2");
    ImSdkControl::AddPeer("student-b");
    ImSdkControl::AddPeer("student-c");
    Enter(im);
    ASSERT_TRUE(ImSdkControl::JoinGroup("student-b", "room-1"));
    ASSERT_TRUE(ImSdkControl::JoinGroup("student-c", "room-2"));
    im.AddRecvNewMsgCallback(OnMessage, &kTag);

    // No buffer for the id: the wrapper's own takes it.
    ASSERT_EQ(im.SendImMessage("room-1", 2, TextMessage("first").c_str(), nullptr, &kTag, OnResult), 0);
    EXPECT_EQ(ResultAt(0).code, 0);
    EXPECT_EQ(ResultAt(0).userData, &kTag);
    EXPECT_NE(ImSdkControl::CallsOf("TIMMsgSendMessage")[0].vecArgs[3], "<null>");
    // A zeroed 128-byte buffer; after sending it holds the id, which must match the id student-b
    // received.
    char messageId[128] = {};
    ASSERT_EQ(im.SendImMessage("room-1", 2, TextMessage("second").c_str(), messageId, nullptr, OnResult), 0);
    EXPECT_EQ(ResultAt(1).code, 0);
    EXPECT_NE(std::string(messageId), "");

    // Waits until student-b's inbox holds both messages; student-c, who is only in room-2, gets
    // none.
    ASSERT_TRUE(ImSdkControl::WaitInbox("student-b", 2, 5000));
    EXPECT_TRUE(ImSdkControl::Inbox("student-c").empty());
    auto inbox = ImSdkControl::Inbox("student-b");
    EXPECT_EQ(Parse(inbox[0])[0]["message_elem_array"][0]["text_elem_content"].string_value(), "first");
    EXPECT_EQ(Parse(inbox[1])[0]["message_msg_id"].string_value(), messageId);

    // The other way round: a member's message arrives on the SDK thread as
    // a JSON array text with the registered user data.
    ASSERT_EQ(ImSdkControl::SendAs("student-b", "room-1", TextMessage("reply")), 0);
    ASSERT_TRUE(g_events.WaitFor(1));
    Event received = g_events.Items()[0];
    EXPECT_TRUE(received.onSdkThread);
    EXPECT_EQ(received.userData, &kTag);
    json11::Json array = Parse(received.text);
    ASSERT_TRUE(array.is_array());
    EXPECT_EQ(array[0]["message_elem_array"][0]["text_elem_content"].string_value(), "reply");
    EXPECT_EQ(array[0]["message_sender"].string_value(), "student-b");

    im.RemoveRecvNewMsgCallback(OnMessage);
    ASSERT_EQ(ImSdkControl::SendAs("student-b", "room-1", TextMessage("unheard")), 0);
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    // After removal, the unheard message reaches no callback, so only the reply was collected.
    EXPECT_EQ(g_messages.Size(), 1u);
}

TEST_F(YqImTest, EventCallbacksForwardWithTheirUserData) {
    TestIm im;
    im.SetConvEventCallback(OnConvEvent, &kTag);
    im.SetNetworkStatusListenerCallback(OnNetwork, &kTag);
    // Null user data: the expiry callback is not registered, the kick one is.
    im.SetUserSigExpiredCallback(OnSigExpired, nullptr);
    im.SetKickedOfflineCallback(OnKicked, nullptr);
    // Only the kick registration reached the SDK.
    EXPECT_TRUE(ImSdkControl::CallsOf("TIMSetUserSigExpiredCallback").empty());
    EXPECT_EQ(ImSdkControl::CallsOf("TIMSetKickedOfflineCallback").size(), 1u);

    Enter(im);
    // A failed connection with code 2801 must arrive as the wrapper's connect-failed status,
    // carrying the SDK's code and text.
    ImSdkControl::SetNetworkStatus(kImSdkNetworkConnectFailed, 2801, "timeout");
    ASSERT_TRUE(g_events.WaitFor(1));
    Event network = g_events.Items()[0];
    EXPECT_EQ(network.kind, "network");
    EXPECT_EQ(network.value, YqIM_NETWORK_STATUS_CONNECT_FAILED);
    EXPECT_EQ(network.text, "2801 timeout");
    EXPECT_TRUE(network.onSdkThread);
    // Setting the status back to connected adds the second network event.
    ImSdkControl::SetNetworkStatus(kImSdkNetworkConnected);

    ASSERT_TRUE(ImSdkControl::ExpireUserSig());
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));
    // The expiry produced no event, since its callback was never registered, but it still logged
    // the wrapper out.
    EXPECT_EQ(g_events.Size(), 2u);
    EXPECT_EQ(im.GetIMLoginStatus(), YqIM_LOGIN_STATUS_NOT_LOGGED_IN);

    ASSERT_EQ(im.Login("teacher-1", "sig-2", &kTag, OnResult), 0);
    ASSERT_EQ(ResultAt(0).code, 0);
    EXPECT_EQ(im.GetIMLoginStatus(), YqIM_LOGIN_STATUS_LOGGED_IN);
    // Each login adds two conversation events, so the final sequence is two network events, the
    // first login's pair, the kick, the second login's pair and the expiry.
    ASSERT_TRUE(ImSdkControl::KickOffline());
    // The expiry callback now registered with user data.
    im.SetUserSigExpiredCallback(OnSigExpired, &kTag);
    ASSERT_EQ(im.Login("teacher-1", "sig-3", &kTag, OnResult), 0);
    ASSERT_EQ(ResultAt(1).code, 0);
    ASSERT_TRUE(ImSdkControl::ExpireUserSig());
    ASSERT_TRUE(ImSdkControl::WaitIdle(5000));

    std::vector<std::string> kinds;
    for (const Event &event : g_events.Items()) {
        // Conversation events carry their enum value in the label, as in conv3; every event must
        // have run on the SDK thread.
        kinds.push_back(event.kind + (event.kind == "conv" ? std::to_string(event.value) : std::string()));
        EXPECT_TRUE(event.onSdkThread) << event.kind;
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"network", "network", "conv3", "conv4", "kicked", "conv3", "conv4",
                                               "expired"}));
    auto events = g_events.Items();
    // The kick callback was registered with null user data, the others with kTag.
    EXPECT_EQ(events[2].userData, &kTag);
    EXPECT_EQ(events[4].userData, nullptr);
    EXPECT_EQ(events[7].userData, &kTag);
}

TEST_F(YqImTest, LogoutUninitAndQueriesForward) {
    TestIm im;
    EXPECT_EQ(im.GetIMLoginStatus(), YqIM_LOGIN_STATUS_NOT_LOGGED_IN);
    // The SDK's version text is passed through and must not be empty.
    EXPECT_STREQ(im.GetSDKVersion(), TIMGetSDKVersion());
    EXPECT_STRNE(im.GetSDKVersion(), "");
    Enter(im);
    EXPECT_EQ(im.GetIMLoginStatus(), YqIM_LOGIN_STATUS_LOGGED_IN);

    const char *userTag = "teacher-1";
    // Logout's user data is its first argument, so the result hands back the userTag pointer.
    ASSERT_EQ(im.Logout(userTag, OnResult), 0);
    EXPECT_EQ(ResultAt(0).code, 0);
    EXPECT_EQ(ResultAt(0).userData, userTag);
    EXPECT_EQ(im.GetIMLoginStatus(), YqIM_LOGIN_STATUS_NOT_LOGGED_IN);
    // A second Logout while already logged out does not return 0.
    EXPECT_NE(im.Logout(userTag, nullptr), 0);

    ASSERT_EQ(im.SetConfig("{\"log_level\":1}", OnResult, &kTag), 0);
    EXPECT_EQ(ResultAt(1).userData, &kTag);
    // SetConfig forwards the JSON text unchanged and hands kTag back with its result.
    EXPECT_EQ(ImSdkControl::CallsOf("TIMSetConfig")[0].vecArgs[0], "{\"log_level\":1}");

    EXPECT_EQ(im.Uninit(), 0);
    // A second Uninit fails.
    EXPECT_NE(im.Uninit(), 0);
}

TEST_F(YqImTest, DestroyingTheWrapperUninitialisesTheSdk) {
    {
        TestIm im;
        ASSERT_EQ(im.Init(kAppId, kFolder), 0);
    }
    // Leaving the scope uninitialised the SDK exactly once.
    EXPECT_EQ(ImSdkControl::CallsOf("TIMUninit").size(), 1u);
    EXPECT_EQ(TIMGetLoginStatus(), kImSdkLoginStatusNotLoggedIn);
    // GetInstance returns the same object on every call.
    EXPECT_EQ(YqIm::GetInstance(), YqIm::GetInstance());
}

TEST_F(YqImTest, WithoutItsImplementationEveryMemberRefuses) {
    {
        // The flag is set only around construction, so the wrapper's nothrow allocation of its
        // implementation fails; it is cleared before anything else allocates on this thread.
        t_failNothrowNew = true;
        TestIm im;
        t_failNothrowNew = false;

        // Without an implementation, the forwarding members return 1000, Uninit returns -1, and
        // the callback setters below return nothing to check.
        EXPECT_EQ(im.Init(kAppId, kFolder), 1000);
        EXPECT_EQ(im.Uninit(), -1);
        EXPECT_EQ(im.Login("teacher-1", "sig", &kTag, OnResult), 1000);
        EXPECT_EQ(im.Logout("teacher-1", OnResult), 1000);
        EXPECT_EQ(im.SendImMessage("room-1", 2, "{}", nullptr, nullptr, OnResult), 1000);
        EXPECT_EQ(im.GroupCreate("g", OnResult, nullptr), 1000);
        EXPECT_EQ(im.GroupDelete("g", OnResult), 1000);
        EXPECT_EQ(im.GroupJoin("g", OnResult, nullptr), 1000);
        EXPECT_EQ(im.GroupQuit("g", OnResult), 1000);
        EXPECT_EQ(im.ShutupGroupMember("g", "u", 1, OnResult), 1000);
        EXPECT_EQ(im.SetConfig("{}", OnResult, nullptr), 1000);
        im.AddRecvNewMsgCallback(OnMessage, &kTag);
        im.RemoveRecvNewMsgCallback(OnMessage);
        im.SetConvEventCallback(OnConvEvent, &kTag);
        im.SetGroupTipsEventCallback(OnMessage, &kTag);
        im.SetKickedOfflineCallback(OnKicked, &kTag);
        im.SetNetworkStatusListenerCallback(OnNetwork, &kTag);
        im.SetUserSigExpiredCallback(OnSigExpired, &kTag);
        EXPECT_EQ(im.GetIMLoginStatus(), YqIM_LOGIN_STATUS_NOT_LOGGED_IN);
        // Status and version fall back to not-logged-in and an empty string.
        EXPECT_STREQ(im.GetSDKVersion(), "");
    }
    // Not even its destructor reached the SDK.
    EXPECT_TRUE(ImSdkControl::Calls().empty());
}

} // namespace
