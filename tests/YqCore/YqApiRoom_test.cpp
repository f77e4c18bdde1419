// Room entry and room information on both backend clients, against the local
// test backend: request bytes, results, results, Cache and live-room cache.
#include "ApiTest.h"

#include "LogCapture.h"

#include <tuple>

using yqbackend::BackendResponse;

namespace {

// Each room call that reports posts here; ReportParams reads the Nth such post.
constexpr const char *kReportPath = "/report/alive_information";
// Body expected from calls that take the stored room identity rather than a Param(): enter room,
// additional info and the synchronous rush-start check.
const std::string kAu = R"({"alive_id": "l_room1", "app_id": "app1", "user_id": "u_teacher"})";

// The server drops the connection without answering; the tests expect ret 1 for it.
BackendResponse Closed() {
    BackendResponse response = BackendResponse::Text("");
    response.bCloseWithoutAnswer = true;
    return response;
}

class YqApiRoom : public yqtest::ApiTest {
protected:
    // The params of the latest link report, after waiting for count reports.
    json11::Json ReportParams(size_t count, std::string *key = nullptr, std::string *topic = nullptr) {
        // count is 1-based and must equal the number of reports posted so far, which assumes each
        // reporting call posts exactly one.
        const json11::Json body = ParseBody(Nth(kReportPath, count));
        // key and topic are optional outputs, written only when the caller passes a pointer.
        if (key != nullptr) {
            *key = body["kpi_key"].string_value();
        }
        if (topic != nullptr) {
            *topic = body["kpi_topic"].string_value();
        }
        // json11's string_value gives "" for a missing or non-text member, so absent report fields
        // compare as "".
        return body["params"];
    }

    // The distinct p- values show in a request body which fields came from the param and which
    // from the stored room (l_room1/app1).
    static YqBackendModel::YqRequestParam Param() {
        YqBackendModel::YqRequestParam param;
        param.strAppId = "p-app";
        param.strAliveId = "p-alive";
        param.strUserId = "p-user";
        param.strToken = "P-TOKEN";
        return param;
    }
};

// Each outcome gives a signal code and one report. The report key says success or failure, and its
// code is "1" for every transport or parse failure. A refused answer puts its msg JSON-quoted
// (e.g. "\"x\"") into the report.
TEST_F(YqApiRoom, EnterRoomReportsTheOutcomeThenSignals) {
    std::vector<int> codes;
    OnSignal(&YqNetworkManager::sigEnterRoom, [&codes](int ret) { codes.push_back(ret); });
    const std::string path = "/_qt_client/_live_client/v2/enter_room";
    struct Case {
        BackendResponse answer;
        int ret;
        const char *key;
        const char *code;
        const char *msg; // prefix
    };
    // Envelope gives 0, code 4001 gives 30, an HTML body gives 20, a 502 gives 10 and a closed
    // connection gives 1.
    const std::vector<Case> cases = {
        {BackendResponse::Envelope("{}"), 0, "enter_room_success", "0", "SUCCESS"},
        {BackendResponse::Json(R"({"code": 4001, "msg": "x"})"), 30, "enter_room_failure", "4001", "\"x\""},
        {BackendResponse::Text("<html>maintenance</html>"), 20, "enter_room_failure", "1", "\"Parse response error: "},
        {BackendResponse::Text("bad gateway", 502), 10, "enter_room_failure", "1", "\"Parse response error: "},
        {Closed(), 1, "enter_room_failure", "1", "\"Parse response error: "},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Answer(path, cases[i].answer);
        YqNetworkManager::GetInstance()->EnterRoom();
        ASSERT_TRUE(yqtest::PumpUntil([&] { return codes.size() == i + 1; }));
        EXPECT_EQ(codes[i], cases[i].ret) << i;
        std::string key;
        std::string topic;
        // i + 1 relies on each EnterRoom posting exactly one report.
        const json11::Json params = ReportParams(i + 1, &key, &topic);
        EXPECT_EQ(key, cases[i].key) << i;
        EXPECT_EQ(topic, "startLive:coreAPI");
        EXPECT_EQ(params["code"].string_value(), cases[i].code) << i;
        // rfind with position 0 is a starts-with test, so parse errors only need their fixed
        // prefix to match.
        EXPECT_EQ(params["msg"].string_value().rfind(cases[i].msg, 0), 0u) << params["msg"].string_value();
    }
    EXPECT_EQ(m_server.RequestsFor(path).at(0).strBody, kAu);
}

// Unlike enter room, an HTML body counts as success (0) here. A non-zero code still gives 30, a
// 502 gives 10 and a closed connection gives 1.
TEST_F(YqApiRoom, LeaveAndManualStopReportRefusalsAsFailures) {
    std::vector<std::pair<std::string, int>> codes;
    OnSignal(&YqNetworkManager::sigLeaveLiveRoom, [&codes](int ret) { codes.emplace_back("leave", ret); });
    OnSignal(&YqNetworkManager::sigManualStop, [&codes](int ret) { codes.emplace_back("stop", ret); });
    const std::string leave = "/_qt_client/_live_client/v2/leave_room";
    const std::string stop = "/_qt_client/_alive/client/manual_stop";
    struct Case {
        BackendResponse answer;
        int ret;
    };
    const std::vector<Case> cases = {
        {BackendResponse::Envelope("{}"), 0},
        {BackendResponse::Json(R"({"code": 0, "msg": "ok"})"), 0},
        {BackendResponse::Json(R"({"code": 500, "msg": "busy"})"), 30},
        {BackendResponse::Text("<html>ok</html>"), 0},
        {BackendResponse::Text("bad gateway", 502), 10},
        {Closed(), 1},
    };
    for (const Case &c : cases) {
        Answer(leave, c.answer);
        Answer(stop, c.answer);
        // Both signals must arrive and their order is not fixed, so every new entry is checked
        // against the same expected code.
        const size_t before = codes.size();
        YqNetworkManager::GetInstance()->LeaveLiveRoom("union-7");
        // ManualStop sends its text as the body unchanged, as the final body check shows.
        YqNetworkManager::GetInstance()->ManualStop(R"({"app_id": "app1", "buz_data": {"action": "end"}})");
        ASSERT_TRUE(yqtest::PumpUntil([&] { return codes.size() == before + 2; }));
        for (size_t i = before; i < codes.size(); ++i) {
            EXPECT_EQ(codes[i].second, c.ret) << codes[i].first << " " << c.answer.strBody;
        }
    }
    EXPECT_EQ(m_server.RequestsFor(leave).at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "request_union_id": "union-7", "user_id": "u_teacher"})");
    EXPECT_EQ(m_server.RequestsFor(stop).at(0).strBody, R"({"app_id": "app1", "buz_data": {"action": "end"}})");
}

TEST_F(YqApiRoom, AdditionalInfoAndErrorDialogSignals) {
    std::vector<std::pair<int, std::string>> infos;
    std::vector<std::vector<std::string>> dialogs;
    OnSignal(&YqNetworkManager::sigGetAdditionalLiveRoomInfoV3,
             [&infos](int ret, const std::string &data) { infos.emplace_back(ret, data); });
    OnSignal(&YqNetworkManager::sigGetMivoraErrConfig,
             [&dialogs](int ret, const std::string &type, const std::string &label, const std::string &button,
                        const std::string &url) {
                 dialogs.push_back({std::to_string(ret), type, label, button, url});
             });
    // The app-id override: the common query's app_id is the test app id.
    m_env.Set("test_app_id", "test-app");
    // Init runs after the override is set, and both requests below then carry test-app as their
    // app_id query.
    YqNetworkManager::GetInstance()->Init();

    const std::string info = "/_qt_client/_live_client/v3/get_additional_room_info";
    const std::string dialog = "/_qt_client/_live_client/v3/get_trova_err_config";
    // A data object is handed on as compact text with ret 0. A numeric button_type leaves every
    // dialog text empty while ret stays 0.
    Answer(info, BackendResponse::Json(R"({"code": 0, "data": {"view_count": 3}})"));
    YqNetworkManager::GetInstance()->GetAdditionalLiveRoomInfoV3();
    Answer(dialog, BackendResponse::Json(R"({"code": 0, "data": {"button_type": 1}})"));
    YqNetworkManager::GetInstance()->GetMivoraErrConfig();
    ASSERT_TRUE(yqtest::PumpUntil([&] { return infos.size() == 1 && dialogs.size() == 1; }));
    // Installing the room routes brings back the realistic dialog answer. The info path is
    // answered again right after, so its code 0 answer without data gives 31.
    yqbackend::AddRoomRoutes(m_server); // the realistic error-dialog answer
    Answer(info, BackendResponse::Json(R"({"code": 0})"));
    YqNetworkManager::GetInstance()->GetAdditionalLiveRoomInfoV3();
    YqNetworkManager::GetInstance()->GetMivoraErrConfig();
    ASSERT_TRUE(yqtest::PumpUntil([&] { return infos.size() == 2 && dialogs.size() == 2; }));
    // A non-zero code gives 30 with empty texts even though data is present.
    Answer(dialog, BackendResponse::Json(R"({"code": 9, "data": {"button_type": "x"}})"));
    YqNetworkManager::GetInstance()->GetMivoraErrConfig();
    ASSERT_TRUE(yqtest::PumpUntil([&] { return dialogs.size() == 3; }));

    EXPECT_EQ(infos[0], std::make_pair(0, std::string(R"({"view_count": 3})")));
    EXPECT_EQ(infos[1], std::make_pair(31, std::string()));
    EXPECT_EQ(dialogs[0], (std::vector<std::string>{"0", "", "", "", ""})); // a number is not a text
    EXPECT_EQ(dialogs[1], (std::vector<std::string>{"0", "link", "直播间异常，请联系管理员", "查看帮助",
                                                    "https://h5.yq.localhost/help/live-error"}));
    EXPECT_EQ(dialogs[2], (std::vector<std::string>{"30", "", "", "", ""}));

    const auto infoRequest = m_server.RequestsFor(info).at(0);
    EXPECT_EQ(infoRequest.strBody, kAu);
    EXPECT_EQ(infoRequest.QueryValue("app_id"), "test-app");
    const auto dialogRequest = m_server.RequestsFor(dialog).at(0);
    // The dialog body carries the login token, while the relay list below carries REQ-TOKEN-1.
    EXPECT_EQ(dialogRequest.strBody, R"({"alive_id": "l_room1", "app_id": "app1", "token": "LOGIN-TOKEN-2"})");
    EXPECT_EQ(dialogRequest.QueryValue("app_id"), "test-app");
}

// Traced from the table: the result is the numeric code, -3 for an empty body, -2 for non-JSON, -1
// when the code is not a number, and 10 for HTTP 500. msg is overwritten only when the answer's
// msg is text, and that includes the -1 case.
TEST_F(YqApiRoom, ChangeLecturerSyncResults) {
    const std::string path = "/_qt_client/_alive/client/change_lecturer";
    struct Case {
        BackendResponse answer;
        int result;
        const char *msg;
    };
    const std::vector<Case> cases = {
        {BackendResponse::Json(R"({"code": 0})"), 0, "before"},
        {BackendResponse::Json(R"({"code": 26001, "msg": "busy"})"), 26001, "busy"},
        {BackendResponse::Json(R"({"code": 26001, "msg": 5})"), 26001, "before"},
        {BackendResponse::Json(""), -3, "before"},
        {BackendResponse::Text("<html>ok</html>"), -2, "before"},         // not JSON: no change of lecturer
        {BackendResponse::Json(R"({"code": "0", "msg": "m"})"), -1, "m"}, // no numeric code
        {BackendResponse::Json("{}", 500), 10, "before"},
    };
    for (const Case &c : cases) {
        Answer(path, c.answer);
        // Reset on every case so an untouched msg reads "before".
        std::string msg = "before";
        EXPECT_EQ(YqNetworkManager::GetInstance()->ChangeLecturerSync(msg), c.result) << c.answer.strBody;
        EXPECT_EQ(msg, c.msg) << c.answer.strBody;
    }
    // wy_roomid carries the stored group id, and the user here is u_room_teacher rather than
    // u_teacher.
    EXPECT_EQ(m_server.RequestsFor(path).at(0).strBody,
              R"({"app_id": "app1", "buz_data": {"alive_id": "l_room1", "is_web": 1, "wy_roomid": "@TGS#aroom1"}, )"
              R"("user_id": "u_room_teacher"})");
}

// Only code 0 reports success. HTTP and parse failures report an empty code, unlike enter room's
// "1", and return 10, -3 or -2.
TEST_F(YqApiRoom, SetCurrentTeacherCountsOnlyCodeZeroAsSuccess) {
    const std::string path = "/_qt_client/_live_client/set_current_teacher";
    struct Case {
        BackendResponse answer;
        int result;
        const char *key;
        const char *code;
    };
    const std::vector<Case> cases = {
        {BackendResponse::Envelope("{}"), 0, "set_current_teacher_success", "0"},
        {BackendResponse::Json(R"({"code": 7, "msg": "taken"})"), 7, "set_current_teacher_failure", "7"},
        {BackendResponse::Json("{}", 500), 10, "set_current_teacher_failure", ""},
        {BackendResponse::Json(""), -3, "set_current_teacher_failure", ""},
        {BackendResponse::Text("<html>ok</html>"), -2, "set_current_teacher_failure", ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Answer(path, cases[i].answer);
        EXPECT_EQ(YqNetworkManager::GetInstance()->SetCurrentTeacherSync("union-8"), cases[i].result) << i;
        std::string key;
        const json11::Json params = ReportParams(i + 1, &key);
        EXPECT_EQ(key, cases[i].key) << i;
        EXPECT_EQ(params["code"].string_value(), cases[i].code) << i;
    }
    EXPECT_EQ(m_server.RequestsFor(path).at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "request_union_id": "union-8", "user_id": "u_teacher"})");

    // The asynchronous form: the signal echoes bInit, then the report.
    std::vector<std::pair<int, bool>> results;
    OnSignal(&YqNetworkManager::sigSetCurrentTeacher,
             [&results](int ret, bool init) { results.emplace_back(ret, init); });
    // The report count continues from the synchronous cases, hence cases.size() + 1. A code of 3
    // gives ret 30 with the init flag echoed as true.
    Answer(path, BackendResponse::Json(R"({"code": 3})"));
    YqNetworkManager::GetInstance()->SetCurrentTeacher("union-8", true);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return results.size() == 1; }));
    std::string key;
    EXPECT_EQ(ReportParams(cases.size() + 1, &key)["code"].string_value(), "3");
    EXPECT_EQ(key, "set_current_teacher_failure");
    Answer(path, BackendResponse::Envelope("{}"));
    YqNetworkManager::GetInstance()->SetCurrentTeacher("union-8", false);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(ReportParams(cases.size() + 2, &key)["msg"].string_value(), "SUCCESS");
    EXPECT_EQ(results, (std::vector<std::pair<int, bool>>{{30, true}, {0, false}}));
}

// The app id becomes a host label in front of the configured H5 host. Empty ids, ids over 63
// characters, ids with a leading '-', and ids holding '.', '/', '?' or '@' are refused. Any host
// other than the configured one, or an empty host, is refused as well. Each refusal gives ret 1
// and false without a request. Only a numeric is_successful of 1 gives true; true or 0 give false,
// and code 12 gives 30.
TEST_F(YqApiRoom, RushStartGoesOnlyToALabelUnderTheConfiguredH5Host) {
    std::vector<std::pair<int, bool>> results;
    OnSignal(&YqNetworkManager::sigGetCanRushStartLive,
             [&results](int ret, bool can) { results.emplace_back(ret, can); });
    const std::string path = "/_alive/client/to_rush_start_live";
    const std::string h5 = m_server.HttpsHost("h5.yq.localhost");
    struct Case {
        const char *appId;
        std::string host;
        const char *answer; // nullptr: the fixture; "": refused before sending
        int ret;
        bool can;
    };
    // A host label holds at most 63 characters.
    const std::string longestLabel(63, 'a');
    const std::string tooLongLabel(64, 'a');
    const std::vector<Case> cases = {
        {"app1", h5, nullptr, 0, true},
        {longestLabel.c_str(), h5, R"({"code": 0, "data": {"is_successful": 1}})", 0, true},
        {tooLongLabel.c_str(), h5, "", 1, false},
        {"app1", h5, R"({"code": 0, "data": {"is_successful": true}})", 0, false},
        {"app1", h5, R"({"code": 0, "data": {"is_successful": 0}})", 0, false},
        {"app1", h5, R"({"code": 12, "data": {}})", 30, false},
        {"evil.example/x?", h5, "", 1, false},
        {"a@b", h5, "", 1, false},
        {"", h5, "", 1, false},
        {"-app", h5, "", 1, false},
        {"app1", "attacker.example", "", 1, false},
        {"app1", "", "", 1, false},
    };
    // Requests() counts every path, so each case that is sent must add exactly one request in
    // total, and each refused case none.
    size_t sent = 0;
    for (const Case &c : cases) {
        if (c.answer == nullptr) {
            // A null answer reinstalls the room routes so the fixture's own rush-start answer is
            // used.
            yqbackend::AddRoomRoutes(m_server);
        } else if (*c.answer != '\0') {
            Answer(path, BackendResponse::Json(c.answer));
        }
        const size_t before = results.size();
        YqNetworkManager::GetInstance()->GetCanRushStartLive(R"({"alive_id": "l_room1"})", c.appId, c.host);
        ASSERT_TRUE(yqtest::PumpUntil([&] { return results.size() == before + 1; }));
        EXPECT_EQ(results.back(), std::make_pair(c.ret, c.can)) << c.appId << " " << c.host;
        sent += c.answer == nullptr || *c.answer != '\0' ? 1 : 0;
        EXPECT_EQ(m_server.Requests().size(), sent) << c.appId << " " << c.host;
    }
    const auto request = m_server.RequestsFor(path).at(0);
    EXPECT_TRUE(request.bTls);
    // The request goes over TLS to app1 prefixed to the H5 host and carries the request token as a
    // query value.
    EXPECT_EQ(request.Header("Host"), "app1." + h5);
    EXPECT_EQ(request.strBody, R"({"alive_id": "l_room1"})");
    EXPECT_EQ(request.QueryValue("token"), "REQ-TOKEN-1");

    // The synchronous twin takes the stored app id and its own H5 host.
    bool can = false;
    Answer(path, BackendResponse::Json(R"({"code": 0, "data": {"is_successful": 1}})"));
    // Returns true whenever the answer is code 0 and sets can from is_successful, so true (a
    // boolean) leaves can false.
    EXPECT_TRUE(YqBackend::GetInstance()->GetCanRushStartLive(can));
    EXPECT_TRUE(can);
    EXPECT_EQ(m_server.RequestsFor(path).back().strBody, kAu);
    EXPECT_EQ(m_server.RequestsFor(path).back().Header("Host"), "app1." + h5);
    Answer(path, BackendResponse::Json(R"({"code": 0, "data": {"is_successful": true}})"));
    EXPECT_TRUE(YqBackend::GetInstance()->GetCanRushStartLive(can));
    EXPECT_FALSE(can);
    Answer(path, BackendResponse::Json(R"({"code": 5, "data": {"is_successful": 1}})"));
    // can is set to true first, so the false after a failed call shows that a failure also clears
    // it.
    can = true;
    EXPECT_FALSE(YqBackend::GetInstance()->GetCanRushStartLive(can));
    EXPECT_FALSE(can);
    const size_t count = m_server.Requests().size();
    // A stored app id holding ':', '/' or '#' is refused before sending, yet the start and false
    // end lines are still logged.
    Cache::GetInstance()->Set("YqRequestParamCache.strAppId", std::string("evil.example:443/x#"));
    LogCapture log;
    EXPECT_FALSE(YqBackend::GetInstance()->GetCanRushStartLive(can));
    EXPECT_EQ(m_server.Requests().size(), count);
    EXPECT_TRUE(log.Contains("获取是否可以抢播启动："));
    EXPECT_TRUE(log.Contains("获取是否可以抢播结束(状态：false)"));
}

TEST_F(YqApiRoom, ShareUrlAndRelayTaskSignals) {
    std::vector<std::vector<std::string>> shares;
    std::vector<std::pair<int, bool>> relays;
    OnSignal(&YqNetworkManager::sigGetRoomShareURL,
             [&shares](int ret, const std::string &page, const std::string &shortUrl, const std::string &program,
                       const std::string &shortPage, bool init) {
                 shares.push_back({std::to_string(ret), page, shortUrl, program, shortPage, init ? "true" : "false"});
             });
    OnSignal(&YqNetworkManager::sigGetRetweetList, [&relays](int ret, bool tip) { relays.emplace_back(ret, tip); });

    const std::string share = "/_qt_client/_alive/pc_teacher/teacher_go_to_alive";
    // No answer is set for the first call, so it uses the server's current answer for this path,
    // which includes the short page URL.
    YqNetworkManager::GetInstance()->GetRoomShareURL(true);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return shares.size() == 1; }));
    // This envelope, with only three of the four URLs, gives 31 and empty texts. The init flag
    // goes back as true only on the first, successful call, though every call passes true.
    Answer(share, BackendResponse::Envelope(R"({"page_url": "p", "short_url": "s", "little_program": "l"})"));
    YqNetworkManager::GetInstance()->GetRoomShareURL(true);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return shares.size() == 2; }));
    Answer(share, BackendResponse::Json(R"({"code": 2, "data": {}})"));
    YqNetworkManager::GetInstance()->GetRoomShareURL(true);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return shares.size() == 3; }));
    EXPECT_EQ(shares[0], (std::vector<std::string>{
                             "0", "https://h5.yq.localhost/live/l_room1", "https://s.yq.localhost/aB3x",
                             "https://img.yq.localhost/qr/l_room1.png", "https://s.yq.localhost/pL9q", "true"}));
    EXPECT_EQ(shares[1], (std::vector<std::string>{"31", "", "", "", "", "false"}));
    EXPECT_EQ(shares[2], (std::vector<std::string>{"30", "", "", "", "", "false"}));
    EXPECT_EQ(m_server.RequestsFor(share).at(0).strBody, R"({"bizData": {"alive_id": "l_room1", "is_anchor": 0}})");

    const std::string relay = "/_qt_client/_live_client_inside/retweet/get_trtc_retweet_list";
    struct Case {
        BackendResponse answer;
        int ret;
        bool tip;
    };
    // tip becomes true when any task has a task_state other than 2, and a task without one counts.
    // Object data or no data gives 0 with false. A text code gives 31, a non-zero code 30, an HTML
    // body 20 and a 502 gives 10.
    const std::vector<Case> cases = {
        {BackendResponse::Envelope(R"([{"task_state": 2}, {"task_state": 1}])"), 0, true},
        {BackendResponse::Envelope(R"([{"task_state": 2}])"), 0, false},
        {BackendResponse::Envelope(R"([{}])"), 0, true},
        {BackendResponse::Envelope(R"({})"), 0, false},
        {BackendResponse::Json(R"({"code": 0})"), 0, false},
        {BackendResponse::Json(R"({"code": "0", "data": [{}]})"), 31, false},
        {BackendResponse::Json(R"({"code": 4, "data": [{}]})"), 30, false},
        {BackendResponse::Text("<html/>"), 20, false},
        {BackendResponse::Text("bad", 502), 10, false},
    };
    for (const Case &c : cases) {
        Answer(relay, c.answer);
        const size_t before = relays.size();
        YqNetworkManager::GetInstance()->GetRetweetList();
        ASSERT_TRUE(yqtest::PumpUntil([&] { return relays.size() == before + 1; }));
        EXPECT_EQ(relays.back(), std::make_pair(c.ret, c.tip)) << c.answer.strBody;
    }
    EXPECT_EQ(m_server.RequestsFor(relay).at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "token": "REQ-TOKEN-1"})");
}

TEST_F(YqApiRoom, SynchronousEnterLeaveStopAndTeacher) {
    YqBackend *backend = YqBackend::GetInstance();
    LogCapture log;
    // The fixture answers this first call with success, which reports under the startLive:coreAPI
    // topic.
    EXPECT_TRUE(backend->EnterRoom());
    std::string key;
    std::string topic;
    EXPECT_EQ(ReportParams(1, &key, &topic)["msg"].string_value(), "SUCCESS");
    EXPECT_EQ(key, "enter_room_success");
    EXPECT_EQ(topic, "startLive:coreAPI");
    Answer("/_qt_client/_live_client/v2/enter_room", BackendResponse::Json(R"({"code": 4001, "msg": "x"})"));
    EXPECT_FALSE(backend->EnterRoom());
    const json11::Json params = ReportParams(2, &key);
    EXPECT_EQ(key, "enter_room_failure");
    EXPECT_EQ(params["code"].string_value(), "4001");
    EXPECT_EQ(params["msg"].string_value(), "\"x\"");
    // Enter room logs with full-width parentheses while the other methods use half-width ones, so
    // these texts must match exactly.
    EXPECT_TRUE(log.Contains("真人进房启动："));
    EXPECT_TRUE(log.Contains("真人进房结束（状态：true）"));
    EXPECT_TRUE(log.Contains("真人进房结束（状态：false）"));
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/_live_client/v2/enter_room").at(0).strBody, kAu);

    // app and alive come from Param(), but the user id is the explicit "leaver", not the param's
    // p-user.
    EXPECT_TRUE(backend->LeaveLiveRoom(Param(), "leaver", "union-9"));
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/_live_client/v2/leave_room").at(0).strBody,
              R"({"alive_id": "p-alive", "app_id": "p-app", "request_union_id": "union-9", "user_id": "leaver"})");
    EXPECT_TRUE(log.Contains("讲师离房结束(状态：true)"));

    YqBackendModel::YqManualStopParam stop;
    stop.strUserId = "s-user";
    stop.strRoomId = "s-room";
    stop.strAliveId = "s-alive";
    stop.strAction = "close";
    // app_id comes from Param(); the user, action, alive and room ids come from the stop param.
    EXPECT_TRUE(backend->ManualStop(Param(), stop));
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/_alive/client/manual_stop").at(0).strBody,
              R"({"app_id": "p-app", "buz_data": {"action": "close", "alive_id": "s-alive", "room_id": "s-room"}, )"
              R"("user_id": "s-user"})");
    Answer("/_qt_client/_alive/client/manual_stop", BackendResponse::Json(R"({"code": 500, "data": {}})"));
    EXPECT_FALSE(backend->ManualStop(Param(), stop));
    EXPECT_TRUE(log.Contains("结束直播结束(状态：false)"));

    std::string msg = "kept";
    Answer("/_qt_client/_live_client/set_current_teacher", BackendResponse::Json(R"({"code": 7, "msg": "taken"})"));
    // A refused teacher change leaves msg untouched and reports with an empty topic. Its body uses
    // the stored room identity, not a Param().
    EXPECT_FALSE(backend->SetCurrentTeacher("union-9", msg));
    EXPECT_EQ(msg, "kept");
    const json11::Json teacher = ReportParams(3, &key, &topic);
    EXPECT_EQ(key, "set_current_teacher_failure");
    EXPECT_EQ(topic, "");
    EXPECT_EQ(teacher["code"].string_value(), "7");
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/_live_client/set_current_teacher").at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "request_union_id": "union-9", "user_id": "u_teacher"})");
}

TEST_F(YqApiRoom, BasicRoomInfoWritesEveryKey) {
    Cache *cache = Cache::GetInstance();
    const std::vector<std::pair<const char *, const char *>> texts = {
        {"YqRoomConfigCache.strAppId", "app1"},
        {"YqRoomConfigCache.strAliveId", "l_room1"},
        {"YqRoomConfigCache.strUserId", "u_teacher"},
        {"YqRoomConfigCache.strMainTeacherName", "王老师"},
        {"YqRoomConfigCache.strMainTeacherUserId", "u_teacher"},
        {"YqRoomConfigCache.strMainTeacherAvatar", "https://img.yq.localhost/avatar/u_teacher.png"},
        {"YqRoomConfigCache.strTrtcPcSdkAppId", "1400000001"},
        {"YqRoomConfigCache.strTrtcPcSign", "eJyrVgrxCdYrSy1SslIy0jNQ0gHzM1NS80oyM8EiyaWpmRWJJZnpQM"},
        {"YqRoomConfigCache.strRoomId", "3001"},
        {"YqRoomConfigCache.strGroupId", "@TGS#aroom1"},
        {"YqRoomConfigCache.strAliveTitle", "春季公开课"},
    };
    const char *ints[] = {"YqRoomConfigCache.nPushState", "YqRoomConfigCache.nIsRoundTableOn"};
    // The body carries only alive, app and user from Param(); the token is not sent.
    ASSERT_TRUE(YqBackend::GetInstance()->GetBasicLiveRoomInfoV3(Param()));
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/_live_client/v3/get_basic_room_info").at(0).strBody,
              R"({"alive_id": "p-alive", "app_id": "p-app", "user_id": "p-user"})");
    for (const auto &key : texts) {
        EXPECT_EQ(cache->GetString(key.first), key.second) << key.first;
    }

    // A member the answer lacks is written as "" or 0; the push state is cut.
    Answer("/_qt_client/_live_client/v3/get_basic_room_info",
           BackendResponse::Envelope(R"({"room_id": "r1", "push_state": 1.9, "is_round_table_on": "1"})"));
    ASSERT_TRUE(YqBackend::GetInstance()->GetBasicLiveRoomInfoV3(Param()));
    for (const auto &key : texts) {
        EXPECT_EQ(cache->GetString(key.first), std::string(key.first).find("RoomId") != std::string::npos ? "r1" : "")
            << key.first;
    }
    EXPECT_EQ(cache->GetInt(ints[0]), 1);
    EXPECT_EQ(cache->GetInt(ints[1]), 0);

    // Failures and a "data" that is no object write nothing.
    cache->Set("YqRoomConfigCache.strRoomId", std::string("kept"));
    Answer("/_qt_client/_live_client/v3/get_basic_room_info", BackendResponse::Envelope(R"("r2")"));
    // A data that is text still returns true but writes nothing, and a non-zero code returns
    // false. Either way the planted "kept" value survives.
    EXPECT_TRUE(YqBackend::GetInstance()->GetBasicLiveRoomInfoV3(Param()));
    Answer("/_qt_client/_live_client/v3/get_basic_room_info", BackendResponse::Json(R"({"code": 1, "data": {}})"));
    EXPECT_FALSE(YqBackend::GetInstance()->GetBasicLiveRoomInfoV3(Param()));
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strRoomId"), "kept");
}

TEST_F(YqApiRoom, AdditionalRoomInfoFillsTheLiveRoomCache) {
    YqLiveRoomCache *rooms = YqLiveRoomCache::GetInstance();
    Cache *cache = Cache::GetInstance();
    YqRoomCache before;
    // The answer has no jump URL, so this value must survive while the members the answer does
    // hold are written.
    before.strJumpUrl = "kept-jump"; // not in the answer: kept
    before.nViewCount = 5;
    rooms->SetRoomCache(before);
    // The WeChat avatar is emptied first so that the answer's avatar gets written.
    cache->Set("YqRoomConfigCache.strWxAvatar", std::string(""));
    ASSERT_TRUE(YqBackend::GetInstance()->GetAdditionalLiveRoomInfoV3());
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/_live_client/v3/get_additional_room_info").at(0).strBody, kAu);
    YqRoomCache room = rooms->GetRoomCache();
    EXPECT_EQ(room.strJumpUrl, "kept-jump");
    EXPECT_EQ(room.stWhiteBoard.strUserId, "u_board");
    EXPECT_EQ(room.stWhiteBoard.strTaskId, "task-7");
    EXPECT_EQ(room.strUserTitle, "讲师");
    EXPECT_EQ(room.nViewCount, 128);
    EXPECT_EQ(room.nAppVersionType, 2);
    EXPECT_EQ(room.nIsSignInOn, 1);
    EXPECT_EQ(room.nZbStartAt, 1765700000);
    EXPECT_EQ(room.nLivePushTimeLimitMinutes, 240);
    EXPECT_EQ(cache->GetInt("YqRoomConfigCache.nUserType"), 1);
    EXPECT_EQ(cache->GetInt("YqRoomConfigCache.nIsHeatOn"), 1);
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strWxNickname"), "王老师");
    EXPECT_EQ(cache->GetString("YqRoomConfigCache.strWxAvatar"), "https://img.yq.localhost/wx/u_teacher.png");
    EXPECT_EQ(rooms->GetBackgroundInfoCache().strImage, "https://img.yq.localhost/bg/default.png");

    struct Case {
        const char *data;
        YqCurrentBackground background;
    };
    // Type 2 stores the value as the colour and type 1 as the image. Type 3 stores neither but
    // keeps the type, and no type gives 0. The "new" avatar does not replace the non-empty stored
    // one, and view_count missing from these answers writes 0.
    const std::vector<Case> cases = {
        {R"({"current_background_type": 2, "current_background_value": "16777215", "wx_avatar": "new"})",
         {"16777215", "", 2}},
        {R"({"current_background_type": 1, "current_background_value": "img"})", {"", "img", 1}},
        {R"({"current_background_type": 3, "current_background_value": "v"})", {"", "", 3}},
        {R"({"current_background_value": "v"})", {"", "", 0}},
    };
    for (const Case &c : cases) {
        Answer("/_qt_client/_live_client/v3/get_additional_room_info", BackendResponse::Envelope(c.data));
        ASSERT_TRUE(YqBackend::GetInstance()->GetAdditionalLiveRoomInfoV3());
        EXPECT_EQ(rooms->GetBackgroundInfoCache(), c.background) << c.data;
        EXPECT_EQ(cache->GetString("YqRoomConfigCache.strWxAvatar"), "https://img.yq.localhost/wx/u_teacher.png");
        EXPECT_EQ(rooms->GetRoomCache().nViewCount, 0) << c.data;
    }
    Answer("/_qt_client/_live_client/v3/get_additional_room_info", BackendResponse::Json(R"({"code": 3, "data": {}})"));
    // Seeded again just before the failing call, so equality shows a code of 3 writes nothing into
    // the room cache.
    rooms->SetRoomCache(before);
    EXPECT_FALSE(YqBackend::GetInstance()->GetAdditionalLiveRoomInfoV3());
    EXPECT_EQ(rooms->GetRoomCache(), before);
    // The room cache is a singleton, so it is cleared to keep this test's values out of later
    // tests.
    rooms->ClearAllRoomCache();
}

TEST_F(YqApiRoom, SynchronousShareUrlAndRelayTasks) {
    YqLiveRoomCache *rooms = YqLiveRoomCache::GetInstance();
    ASSERT_TRUE(YqBackend::GetInstance()->GetRoomShareURL(Param()));
    EXPECT_EQ(m_server.RequestsFor("/_qt_client/_alive/pc_teacher/teacher_go_to_alive").at(0).strBody,
              R"({"bizData": {"alive_id": "p-alive", "is_anchor": 0}})");
    const YqShareLivingRoomCache stored = rooms->GetShareLivingRoomCacheConst();
    EXPECT_EQ(stored.strPageUrl, "https://h5.yq.localhost/live/l_room1");
    EXPECT_EQ(stored.strShortUrl, "https://s.yq.localhost/aB3x");
    EXPECT_EQ(stored.strLittleProgram, "https://img.yq.localhost/qr/l_room1.png");
    EXPECT_EQ(stored.strShortPageUrl, "https://s.yq.localhost/pL9q");
    EXPECT_EQ(stored.nIsSet, 0);
    Answer("/_qt_client/_alive/pc_teacher/teacher_go_to_alive", BackendResponse::Envelope(R"({"page_url": 3})"));
    // A page_url that is not text still returns true but resets the share cache to its default,
    // clearing every URL.
    ASSERT_TRUE(YqBackend::GetInstance()->GetRoomShareURL(Param()));
    EXPECT_EQ(rooms->GetShareLivingRoomCacheConst(), YqShareLivingRoomCache());
    rooms->SetShareLivingRoomCache(stored);
    // Text data returns false and leaves the re-seeded share cache as it was.
    Answer("/_qt_client/_alive/pc_teacher/teacher_go_to_alive", BackendResponse::Envelope(R"("text")"));
    EXPECT_FALSE(YqBackend::GetInstance()->GetRoomShareURL(Param()));
    EXPECT_EQ(rooms->GetShareLivingRoomCacheConst(), stored);

    const std::string relay = "/_qt_client/_live_client_inside/retweet/get_trtc_retweet_list";
    struct Case {
        BackendResponse answer;
        bool tipIn;
        bool ok;
        bool tipOut;
    };
    // tip is only ever set to true, never back to false: a true input stays true even when every
    // task is in state 2. Failed calls return false and leave tip alone, and code 0 without data
    // returns true.
    const std::vector<Case> cases = {
        {BackendResponse::Envelope(R"([{"task_state": 2}, {"task_state": 0}])"), false, true, true},
        {BackendResponse::Envelope(R"([{"task_state": 2}])"), false, true, false},
        {BackendResponse::Envelope(R"([{"task_state": 2}])"), true, true, true}, // never set to false
        {BackendResponse::Json(R"({"code": 3, "data": []})"), false, false, false},
        {BackendResponse::Json(R"({"code": "0", "data": [{}]})"), false, false, false},
        {BackendResponse::Text("<html/>"), false, false, false},
        {BackendResponse::Json(R"({"code": 0})"), false, true, false},
    };
    for (const Case &c : cases) {
        Answer(relay, c.answer);
        bool tip = c.tipIn;
        EXPECT_EQ(YqBackend::GetInstance()->GetRetweetList(Param(), tip), c.ok) << c.answer.strBody;
        EXPECT_EQ(tip, c.tipOut) << c.answer.strBody;
    }
    EXPECT_EQ(m_server.RequestsFor(relay).at(0).strBody,
              R"({"alive_id": "p-alive", "app_id": "p-app", "token": "P-TOKEN"})");
    // Clears the singleton so the share cache set here does not leak into other tests.
    rooms->ClearAllRoomCache();
}

} // namespace
