// Live start, stop, push state and quality on both backend clients, against
// the local test backend.
#include "ApiTest.h"

#include "LogCapture.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <tuple>

using yqbackend::BackendResponse;

namespace {

// Paths the tests answer and count. kReportPath receives the link reports that the asynchronous
// start and YqBackend::StartLive send. The other three are the live client's own calls.
constexpr const char *kReportPath = "/report/alive_information";
constexpr const char *kStart = "/_qt_client/_live_client/start_live";
constexpr const char *kStop = "/_qt_client/_live_client/stop_live";
constexpr const char *kPushState = "/_qt_client/_live_client/v2/get_push_state";

// An answer whose flag makes the test server drop the connection without replying. The cases below
// pair it with 1 from the asynchronous start and stop, and with -3 from the synchronous push-state
// poll.
BackendResponse Closed() {
    BackendResponse response = BackendResponse::Text("");
    response.bCloseWithoutAnswer = true;
    return response;
}

// SetUp seeds the video profile and push state that the request bodies and push-state checks read.
// Report reads back the link reports. Stream supplies the parameters that the YqBackend start and
// stop calls take.
class YqApiLive : public yqtest::ApiTest {
protected:
    // The base SetUp runs first. The profile values written after it (1080p, 3000, camera flag
    // true) are the ones the StartLiveSync body is expected to carry.
    void SetUp() override {
        ApiTest::SetUp();
        Cache *cache = Cache::GetInstance();
        cache->Set("YqVideoProfileCache.strProfile", std::string("1080p"));
        cache->Set("YqVideoProfileCache.nBitrate", 3000);
        cache->Set("YqVideoProfileCache.bIsUseCamera1080p", true);
        cache->Set("YqRoomConfigCache.nPushState", -7);
    }

    // Key and params of the latest link report, after waiting for count reports.
    std::pair<std::string, json11::Json> Report(size_t count) {
        // The topic check is non-fatal, so a wrong topic still lets the key and params be
        // compared.
        const json11::Json body = ParseBody(Nth(kReportPath, count));
        EXPECT_EQ(body["kpi_topic"].string_value(), "startLive:coreAPI");
        return {body["kpi_key"].string_value(), body["params"]};
    }

    // The room, user, union and open ids set here reappear in the YqBackend start and stop bodies.
    // alive_id and app_id there stay "l_room1" and "app1", because this struct sets neither.
    static YqBackendModel::YqStreamParam Stream() {
        YqBackendModel::YqStreamParam param;
        param.strRoomId = "p-room";
        param.strUserId = "p-user";
        param.strUnionId = "un";
        param.strOpenId = "op";
        param.bIsTrova = true;
        return param;
    }
};

// Each round answers the start path, calls the asynchronous StartLive, and pumps events until the
// round's signal arrives. It then compares the signal and the round's link report with the table.
// For example, the 26100 refusal gives ret 0 and code 26100, plus a failure report whose code is
// "26100" and whose msg is the JSON-quoted "\"live is on\"". An empty object gives code 1 and an
// empty report code.
TEST_F(YqApiLive, StartLiveSignalsTheServerCodeAndReports) {
    std::vector<std::pair<int, int>> results;
    OnSignal(&YqNetworkManager::sigStartLive, [&results](int ret, int code) { results.emplace_back(ret, code); });
    struct Case {
        BackendResponse answer;
        int ret;
        int code;
        const char *key;
        const char *reportCode;
        const char *reportMsg; // prefix
    };
    const std::vector<Case> cases = {
        {Closed(), 1, 1, "start_live_failure", "", ""},
        {BackendResponse::Text("bad gateway", 502), 10, 1, "start_live_failure", "", ""},
        {BackendResponse::Text("<html/>"), 20, 1, "start_live_failure", "1", "\"Parse response error: "},
        {BackendResponse::Json(R"({"code": 26100, "msg": "live is on"})"), 0, 26100, "start_live_failure", "26100",
         "\"live is on\""},
        {BackendResponse::Json(R"({"code": 0})"), 0, 0, "start_live_success", "0", "SUCCESS"},
        {BackendResponse::Json(R"({})"), 0, 1, "start_live_failure", "", ""},
    };
    // Reports are counted from the start of the test, so round i waits for the (i+1)-th report,
    // not just any new one.
    for (size_t i = 0; i < cases.size(); ++i) {
        Answer(kStart, cases[i].answer);
        YqNetworkManager::GetInstance()->StartLive(R"({"caller": "body"})");
        ASSERT_TRUE(yqtest::PumpUntil([&] { return results.size() == i + 1; }));
        EXPECT_EQ(results[i], std::make_pair(cases[i].ret, cases[i].code)) << i;
        const auto report = Report(i + 1);
        EXPECT_EQ(report.first, cases[i].key) << i;
        EXPECT_EQ(report.second["code"].string_value(), cases[i].reportCode) << i;
        // rfind(prefix, 0) == 0 tests for a leading prefix. An empty prefix always matches, so the
        // rounds with "" leave msg unchecked. The parse-error text after its prefix is not fixed
        // here.
        EXPECT_EQ(report.second["msg"].string_value().rfind(cases[i].reportMsg, 0), 0u) << i;
    }
    // The caller's string is expected as the body verbatim, with no fields added from the cache.
    EXPECT_EQ(m_server.RequestsFor(kStart).at(0).strBody, R"({"caller": "body"})");
}

// The table expects a numeric code to be returned as is. A missing or string code gives -1. An
// HTML page gives -2. An empty body or a 502 gives -3. msg is overwritten whenever the answer has
// a msg member: the number 5 yields "", while {"code": "10"} leaves "before". An empty JSON body
// is treated like the 502, not like a parse error.
TEST_F(YqApiLive, StartLiveSyncCountsOnlyANumericCodeZeroAsStarted) {
    struct Case {
        BackendResponse answer;
        int result;
        const char *msg;
    };
    const std::vector<Case> cases = {
        {BackendResponse::Json(R"({"code": 0, "msg": "ok", "data": {}})"), 0, "ok"},
        {BackendResponse::Json(R"({"code": 10, "msg": "x"})"), 10, "x"},
        {BackendResponse::Json(R"({"code": 0, "msg": 5})"), 0, ""},
        {BackendResponse::Json(""), -3, "before"},
        {BackendResponse::Text("bad gateway", 502), -3, "before"},
        {BackendResponse::Text("<html>ok</html>"), -2, "before"},
        {BackendResponse::Json(R"({"code": "10"})"), -1, "before"},
        {BackendResponse::Json(R"({"msg": "m"})"), -1, "m"},
    };
    LogCapture log;
    for (const Case &c : cases) {
        Answer(kStart, c.answer);
        std::string msg = "before";
        EXPECT_EQ(YqNetworkManager::GetInstance()->StartLiveSync(msg), c.result) << c.answer.strBody;
        EXPECT_EQ(msg, c.msg) << c.answer.strBody;
    }
    // One start line per call is expected. Only the HTML round is checked for its closing code,
    // -2.
    EXPECT_EQ(log.Count("[Api] [LiveRoom] [Streaming] 开始混流启动："), cases.size());
    EXPECT_TRUE(log.Contains("[Api] [LiveRoom] [Streaming] 开始混流结束 code = -2"));
    // The first body combines the SetUp profile values with the request params. Keys appear in
    // sorted order, and client_type, device_type and is_trova are fixed values.
    EXPECT_EQ(
        m_server.RequestsFor(kStart).at(0).strBody,
        R"({"alive_id": "l_room1", "app_id": "app1", "bitrate": 3000, "client_type": 1, )"
        R"("device_type": "trova_client", "is_trova": false, "is_use_camera_1080p": true, "profile": "1080p", )"
        R"("universal_open_id": "", "universal_union_id": "", "user_id": "u_room_teacher", "wy_roomid": "3001"})");
    // Pumping for 100 ms gives any queued report time to reach the server before the count is
    // taken.
    yqtest::PumpFor(100);
    EXPECT_EQ(m_server.CountFor(kReportPath), 0u); // the synchronous start sends no report

    // A body built from an empty store still carries every key.
    for (const char *family : {"YqRequestParamCache.", "YqRoomConfigCache.", "YqVideoProfileCache."}) {
        // Removing the three prefixes empties every cache source of the body. Each member then
        // falls back to "", 0 or false, while client_type 1 and device_type stay fixed.
        Cache::GetInstance()->RemoveType(family);
    }
    std::string msg;
    YqNetworkManager::GetInstance()->StartLiveSync(msg);
    EXPECT_EQ(m_server.RequestsFor(kStart).back().strBody,
              R"({"alive_id": "", "app_id": "", "bitrate": 0, "client_type": 1, "device_type": "trova_client", )"
              R"("is_trova": false, "is_use_camera_1080p": false, "profile": "", "universal_open_id": "", )"
              R"("universal_union_id": "", "user_id": "", "wy_roomid": ""})");
}

TEST_F(YqApiLive, StartLiveSyncGivesUpAfterTenSeconds) {
    // The server holds the first attempt; a time-out of 10 s lets the
    // request layer's one retry reach the server, which answers it at once.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // fetch_add returns the old count, so only the first call (0) is held. The retry gets code 0
    // and "late" at once. The shared, atomic counter stays valid however long the route object
    // lives.
    m_server.Route(kStart, [calls](const yqbackend::BackendRequest &) {
        BackendResponse answer = BackendResponse::Json(R"({"code": 0, "msg": "late"})");
        answer.bHang = calls->fetch_add(1) == 0;
        return answer;
    });
    const auto start = std::chrono::steady_clock::now();
    std::string msg;
    const int result = YqNetworkManager::GetInstance()->StartLiveSync(msg);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Frees the held first request now that the call has returned, so it does not stay blocked
    // into later tests.
    m_server.ReleaseHangs();
    // Two attempts, the first ended by the time-out: without it, the first
    // would have had the answer once the server's hang ran out.
    EXPECT_EQ(m_server.CountFor(kStart), 2u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(msg, "late");
    // 9900 ms allows a little timer slack below the 10 s time-out. Staying under kMaxHangMs shows
    // the call did not wait for the server's hang to end.
    EXPECT_GE(elapsed, std::chrono::milliseconds(9900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(yqbackend::BackendServer::kMaxHangMs));
}

// The table expects an enveloped answer and a fractional code of 0.5 to count as success (0). A
// code-500 refusal gives 30, a 502 gives 10 and a closed connection gives 1.
TEST_F(YqApiLive, StopLiveReportsRefusalsAsFailures) {
    std::vector<int> codes;
    OnSignal(&YqNetworkManager::sigStopLive, [&codes](int ret) { codes.push_back(ret); });
    const std::vector<std::pair<BackendResponse, int>> cases = {
        {BackendResponse::Envelope("{}"), 0},
        {BackendResponse::Json(R"({"code": 500, "msg": "no"})"), 30},
        {BackendResponse::Json(R"({"code": 0.5})"), 0},
        {BackendResponse::Text("bad", 502), 10},
        {Closed(), 1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Answer(kStop, cases[i].first);
        YqNetworkManager::GetInstance()->StopLive("union-3");
        ASSERT_TRUE(yqtest::PumpUntil([&] { return codes.size() == i + 1; }));
        EXPECT_EQ(codes[i], cases[i].second) << cases[i].first.strBody;
    }
    // Besides the request params, the body carries is_trova false and the union id passed to
    // StopLive, as request_union_id.
    EXPECT_EQ(m_server.RequestsFor(kStop).at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "is_trova": false, "request_union_id": "union-3", )"
              R"("universal_open_id": "", "universal_union_id": "", "user_id": "u_teacher", "wy_roomid": "3001"})");
}

// Three clients read the push state: the asynchronous signal, the synchronous poll and YqBackend.
// The source argument 4 must come back unchanged as the signal's third value. A numeric push_state
// is copied into both the signal and the cache. A missing or string push_state gives 31 and state
// 0.
TEST_F(YqApiLive, PushStateAnswersOfTheThreeCalls) {
    Cache *cache = Cache::GetInstance();
    std::vector<std::tuple<int, int, int>> states;
    OnSignal(&YqNetworkManager::sigGetLiveRoomPushState,
             [&states](int ret, const int &state, int source) { states.emplace_back(ret, state, source); });
    struct Async {
        BackendResponse answer;
        int ret;
        int state;
        int cache;
    };
    const std::vector<Async> async = {
        {BackendResponse::Envelope(R"({"push_state": 1})"), 0, 1, 1},
        {BackendResponse::Envelope(R"({"push_state": 0})"), 0, 0, 0},
        {BackendResponse::Envelope(R"({})"), 31, 0, 0},
        {BackendResponse::Envelope(R"({"push_state": "1"})"), 31, 0, 0},
        {BackendResponse::Json(R"({"code": 5, "data": {}})"), 30, 0, 0},
        {BackendResponse::Text("bad", 502), 10, 0, 0},
    };
    for (size_t i = 0; i < async.size(); ++i) {
        Answer(kPushState, async[i].answer);
        YqNetworkManager::GetInstance()->GetLiveRoomPushState(4);
        ASSERT_TRUE(yqtest::PumpUntil([&] { return states.size() == i + 1; }));
        EXPECT_EQ(states[i], std::make_tuple(async[i].ret, async[i].state, 4)) << async[i].answer.strBody;
        EXPECT_EQ(cache->GetInt("YqRoomConfigCache.nPushState"), async[i].cache) << async[i].answer.strBody;
    }
    // The push-state request carries only the two ids.
    EXPECT_EQ(m_server.RequestsFor(kPushState).at(0).strBody, R"({"alive_id": "l_room1", "app_id": "app1"})");

    // The poll of the start: pushing, not pushing, failures.
    struct Sync {
        BackendResponse answer;
        int result;
        int state; // -9: unchanged
    };
    // A result of 0 does not prove a state was read. The code-3 refusal and the HTML page both
    // return 0 yet leave state and cache at -9, so callers must also look at the state.
    const std::vector<Sync> sync = {
        {BackendResponse::Envelope(R"({"push_state": 2})"), 0, 2},
        {BackendResponse::Envelope(R"({"push_state": 1})"), 0, 1},
        {BackendResponse::Envelope(R"({"push_state": 0})"), 0, 0},
        {BackendResponse::Envelope(R"({"code": 7})"), 7, -9},
        {BackendResponse::Json(R"({"code": 3, "msg": "no"})"), 0, -9},
        {BackendResponse::Text("<html/>"), 0, -9},
        {BackendResponse::Text("bad", 502), -3, -9},
        {Closed(), -3, -9},
    };
    for (const Sync &c : sync) {
        Answer(kPushState, c.answer);
        // The cache and the out-parameter are both reset to -9 each round, so a round that writes
        // nothing is visible.
        cache->Set("YqRoomConfigCache.nPushState", -9);
        int state = -9;
        EXPECT_EQ(YqNetworkManager::GetInstance()->GetLiveRoomPushStateSync(state), c.result) << c.answer.strBody;
        EXPECT_EQ(state, c.state) << c.answer.strBody;
        EXPECT_EQ(cache->GetInt("YqRoomConfigCache.nPushState"), c.state) << c.answer.strBody;
    }

    struct Backend {
        BackendResponse answer;
        bool ok;
        json11::Json out;
        int cache;
    };
    // YqBackend::GetLiveRoomPushState copies data into out even when it returns false (data 3). It
    // writes the cache only for a numeric push_state: the string "1" returns true but leaves -9.
    const std::vector<Backend> backend = {
        {BackendResponse::Envelope(R"({"push_state": 1})"), true, json11::Json::object{{"push_state", 1}}, 1},
        {BackendResponse::Envelope(R"({"push_state": "1"})"), true, json11::Json::object{{"push_state", "1"}}, -9},
        {BackendResponse::Json(R"({"code": 0, "data": 3})"), false, json11::Json(3), -9},
        {BackendResponse::Text("bad", 502), false, json11::Json(), -9},
    };
    LogCapture log;
    for (const Backend &c : backend) {
        Answer(kPushState, c.answer);
        cache->Set("YqRoomConfigCache.nPushState", -9);
        json11::Json out;
        EXPECT_EQ(YqBackend::GetInstance()->GetLiveRoomPushState(out), c.ok) << c.answer.strBody;
        EXPECT_EQ(out, c.out) << c.answer.strBody;
        EXPECT_EQ(cache->GetInt("YqRoomConfigCache.nPushState"), c.cache) << c.answer.strBody;
    }
    // Both closing-log outcomes must appear across the four rounds.
    EXPECT_TRUE(log.Contains("查询直播间推流状态结束(状态：true)"));
    EXPECT_TRUE(log.Contains("查询直播间推流状态结束(状态：false)"));
}

// With no canned answers, the backend's own routes keep a push state. It is expected to read 0
// before the start, 1 after StartLiveSync and 0 after StopLive, so the order of these calls
// matters.
TEST_F(YqApiLive, TheBackendFixturePushesAfterAStart) {
    int state = -1;
    EXPECT_EQ(YqNetworkManager::GetInstance()->GetLiveRoomPushStateSync(state), 0);
    EXPECT_EQ(state, 0);
    std::string msg;
    EXPECT_EQ(YqNetworkManager::GetInstance()->StartLiveSync(msg), 0);
    EXPECT_EQ(YqNetworkManager::GetInstance()->GetLiveRoomPushStateSync(state), 0);
    EXPECT_EQ(state, 1);
    EXPECT_TRUE(YqBackend::GetInstance()->StopLive(Stream(), "union-4"));
    EXPECT_EQ(YqNetworkManager::GetInstance()->GetLiveRoomPushStateSync(state), 0);
    EXPECT_EQ(state, 0);
}

// The first two calls reach the backend's routes and both signal 0, so their arrival order does
// not matter. Then v1 gets {"code": 0}, which has no data and gives 31. v2 gets a code-4 refusal,
// which gives 30.
TEST_F(YqApiLive, UpdateQualityBothForms) {
    std::vector<int> codes;
    OnSignal(&YqNetworkManager::sigUpdateQuality, [&codes](int ret) { codes.push_back(ret); });
    const std::string v1 = "/_qt_client/_live_client/update_quality";
    const std::string v2 = "/_qt_client/_live_client/v2/update_quality";
    YqVideoProfile profile;
    profile.strProfile = "720p";
    profile.nBitrate = 1500;
    profile.nWidth = 1280;
    YqNetworkManager::GetInstance()->UpdateQuality("room-x", 1200, 25);
    YqNetworkManager::GetInstance()->UpdateQuality(profile);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return codes.size() == 2; }));
    Answer(v1, BackendResponse::Json(R"({"code": 0})"));
    Answer(v2, BackendResponse::Json(R"({"code": 4, "data": {}})"));
    YqNetworkManager::GetInstance()->UpdateQuality("room-x", 1200, 25);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return codes.size() == 3; }));
    YqNetworkManager::GetInstance()->UpdateQuality(profile);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return codes.size() == 4; }));
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 31, 30}));
    EXPECT_EQ(m_server.RequestsFor(v1).at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "video_byterate": 1200, "video_framerate": 25, )"
              R"("wy_roomid": "room-x"})");
    // The v2 body takes profile and bitrate from the struct and the room and user from the cache.
    // nWidth is set but not sent.
    EXPECT_EQ(m_server.RequestsFor(v2).at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "bitrate": 1500, "device_type": "trova_client", )"
              R"("is_use_camera_1080p": false, "profile": "720p", "user_id": "u_teacher", "wy_roomid": "3001"})");

    YqBackendModel::YqRequestParam param;
    param.strAppId = "p-app";
    param.strAliveId = "p-alive";
    YqBackendModel::YqUpdateQualityParam quality;
    quality.strRoomId = "q-room";
    quality.nVideoByterate = 800;
    quality.nVideoFramerate = 15;
    LogCapture log;
    // The canned v1 answer from above is still in force. AddLiveRoutes puts the backend's own
    // route back, so the second call succeeds. Its body uses the ids from param, not from the
    // cache.
    EXPECT_FALSE(YqBackend::GetInstance()->UpdateQuality(param, quality)); // {"code": 0} carries no "data"
    yqbackend::AddLiveRoutes(m_server);
    EXPECT_TRUE(YqBackend::GetInstance()->UpdateQuality(param, quality));
    EXPECT_EQ(m_server.RequestsFor(v1).back().strBody,
              R"({"alive_id": "p-alive", "app_id": "p-app", "video_byterate": 800, "video_framerate": 15, )"
              R"("wy_roomid": "q-room"})");
    EXPECT_TRUE(log.Contains("修改混流清晰度启动："));
    EXPECT_TRUE(log.Contains("修改混流清晰度结束(状态：false)"));
    EXPECT_TRUE(log.Contains("修改混流清晰度结束(状态：true)"));
}

// Each YqBackend::StartLive round is expected to send one link report. A 500 status with a code-0
// body still counts as a successful start.
TEST_F(YqApiLive, SynchronousStartAndStop) {
    struct Case {
        BackendResponse answer;
        int result;
        const char *msg;
        const char *key;
        const char *reportCode;
    };
    const std::vector<Case> cases = {
        {BackendResponse::Json(R"({"code": 0, "msg": "ok"})"), 0, "ok", "start_live_success", "0"},
        {BackendResponse::Text("<html/>"), -2, "before", "start_live_failure", ""},
        {BackendResponse::Json(R"({"msg": "x"})"), -1, "x", "start_live_failure", ""},
        // A refusal is a failed start, reported with the server's code.
        {BackendResponse::Json(R"({"code": 27100, "msg": "busy"})"), 27100, "busy", "start_live_failure", "27100"},
        {BackendResponse::Json(R"({"code": 0, "msg": "ok"})", 500), 0, "ok", "start_live_success", "0"},
    };
    LogCapture log;
    for (size_t i = 0; i < cases.size(); ++i) {
        Answer(kStart, cases[i].answer);
        std::string msg = "before";
        EXPECT_EQ(YqBackend::GetInstance()->StartLive(Stream(), msg), cases[i].result) << i;
        EXPECT_EQ(msg, cases[i].msg) << i;
        const auto report = Report(i + 1);
        EXPECT_EQ(report.first, cases[i].key) << i;
        EXPECT_EQ(report.second["code"].string_value(), cases[i].reportCode) << i;
    }
    EXPECT_TRUE(log.Contains("[Api] [LiveRoom] [Streaming] 开始混流结束 code = 27100"));
    EXPECT_EQ(m_server.RequestsFor(kStart).at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "client_type": 1, "is_trova": true, )"
              R"("universal_open_id": "op", "universal_union_id": "un", "user_id": "p-user", "wy_roomid": "p-room"})");

    EXPECT_TRUE(YqBackend::GetInstance()->StopLive(Stream(), "union-5"));
    EXPECT_EQ(m_server.RequestsFor(kStop).at(0).strBody,
              R"({"alive_id": "l_room1", "app_id": "app1", "is_trova": true, "request_union_id": "union-5", )"
              R"("universal_open_id": "op", "universal_union_id": "un", "user_id": "p-user", "wy_roomid": "p-room"})");
    // An enveloped refusal with data present still makes StopLive return false.
    Answer(kStop, BackendResponse::Json(R"({"code": 9, "data": {}})"));
    EXPECT_FALSE(YqBackend::GetInstance()->StopLive(Stream(), "union-5"));
    EXPECT_TRUE(log.Contains("结束混流启动："));
    EXPECT_TRUE(log.Contains("结束混流结束(状态：true)"));
    EXPECT_TRUE(log.Contains("结束混流结束(状态：false)"));

    // Transfer failures: -3 for a refused connection, -4 for a time-out.
    BackendResponse hang = BackendResponse::Json("{}");
    // The held answer makes the call hit its time-out. The report then carries code "-4".
    hang.bHang = true;
    Answer(kStart, hang);
    std::string msg;
    EXPECT_EQ(YqBackend::GetInstance()->StartLive(Stream(), msg), -4);
    m_server.ReleaseHangs();
    EXPECT_EQ(Report(cases.size() + 1).second["code"].string_value(), "-4");
    // Init runs again after the host change, so the client picks up the unreachable gateway. The
    // refused connection is still reported as a failed start.
    m_env.Set("GatewayHost", "refused.yq.localhost:1");
    YqBackend::GetInstance()->Init();
    EXPECT_EQ(YqBackend::GetInstance()->StartLive(Stream(), msg), -3);
    EXPECT_EQ(Report(cases.size() + 2).first, "start_live_failure");
}

} // namespace
