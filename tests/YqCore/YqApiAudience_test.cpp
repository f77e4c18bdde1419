/*
 * Runs the audience-side backend calls (room heat, like count and switch, online count and list,
 * heat report) against a local BackendServer and checks the results and outgoing requests. SetUp
 * puts ids in the Cache, adds the audience routes and initialises the network manager and backend;
 * m_param carries different ids, so a request body shows which source a call used. Each test sets
 * a route's answer, makes the call, and collects either a signal's arguments or the
 * out-parameters. The asynchronous calls are awaited with PumpUntil, while the synchronous ones
 * deliver before they return. Each test then reads the last recorded request for its method, body
 * and Host header.
 */
#include "YqBackend.h"
#include "YqNetworkManager.h"

#include "Cache.h"
#include "Collector.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "YqAudienceRoutes.h"

#include <gtest/gtest.h>

#include <tuple>

using yqbackend::AudienceFixture;
using yqbackend::BackendRequest;
using yqbackend::BackendResponse;
using yqbackend::BackendServer;

namespace {

// The asynchronous answers need the main thread's events (host look-ups run
// there), so the tests pump them while they wait.
class AudienceTest : public ::testing::Test {
protected:
    // The cache ids reappear in the bodies of the signal-based requests, for example {"alive_id":
    // "alive-2", "app_id": "app-1"} for the like count.
    void SetUp() override {
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRequestParamCache.strAppId", std::string("app-1"));
        cache->Set("YqRequestParamCache.strAliveId", std::string("alive-2"));
        cache->Set("YqRoomConfigCache.strGroupId", std::string("group-3"));
        yqbackend::AddAudienceRoutes(m_server);
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
        m_param.strAppId = "app-p";
        m_param.strAliveId = "alive-p";
        m_param.strUserId = "user-p";
    }

    // An empty default request when the path was never hit, so the checks fail on empty fields
    // instead of calling back() on an empty list.
    BackendRequest LastRequest(const std::string &path) const {
        const auto requests = m_server.RequestsFor(path);
        return requests.empty() ? BackendRequest() : requests.back();
    }

    // m_server is declared before m_env, so it is already constructed when m_env is built from it.
    BackendServer m_server;
    yqtest::NetworkTestEnv m_env{m_server};
    YqBackendModel::YqRequestParam m_param;
};

TEST_F(AudienceTest, HeatSignalCarriesTheNumberOrMinusOne) {
    Collector<std::pair<int, int>> heats;
    // A direct connection runs the lambda on the thread that emits, so heats grows while PumpUntil
    // is still pumping.
    auto connection = QObject::connect(
        YqNetworkManager::GetInstance(), &YqNetworkManager::sigGetLiveRoomHotValue, YqNetworkManager::GetInstance(),
        [&heats](int ret, const int &heat) {
            heats.Add({ret, heat});
        },
        Qt::DirectConnection);
    struct Case {
        BackendResponse answer;
        int ret;
        int heat;
    };
    // The expected ret codes follow the answer: 0 for a numeric envelope, and 0 with heat 0 when
    // data is the string "1520". Other failures give heat -1: 30 for a nonzero code, 31 for null
    // data, 20 for an HTML body and 10 for an HTTP 502.
    const std::vector<Case> cases = {
        {BackendResponse::Envelope(std::to_string(AudienceFixture::kHeat)), 0, AudienceFixture::kHeat},
        {BackendResponse::Json(R"({"code": 0, "data": "1520"})"), 0, 0},
        {BackendResponse::Json(R"({"code": 1})"), 30, -1},
        {BackendResponse::Json(R"({"code": 0, "data": null})"), 31, -1},
        {BackendResponse::Text("<html>busy</html>"), 20, -1},
        {BackendResponse::Text("<html>bad gateway</html>", 502), 10, -1},
    };
    // Each call adds exactly one signal, so after case i the collector holds i + 1 items and item
    // i belongs to that case.
    for (size_t i = 0; i < cases.size(); ++i) {
        m_server.Answer("/_thumbs/heat", cases[i].answer);
        YqNetworkManager::GetInstance()->GetLiveRoomHotValue();
        // ASSERT stops the test here, because a missing signal would shift every later index onto
        // the wrong case.
        ASSERT_TRUE(yqtest::PumpUntil([&] { return heats.Size() >= i + 1; })) << i;
        EXPECT_EQ(heats.Items()[i], std::make_pair(cases[i].ret, cases[i].heat)) << i;
    }
    const BackendRequest request = LastRequest("/_thumbs/heat");
    EXPECT_EQ(request.strMethod, "GET");
    EXPECT_EQ(request.strBody, "");
    EXPECT_EQ(request.Header("Host"), m_server.HttpsHost("interact.yq.localhost"));

    // Init runs again after InteractiveHost is changed to a port that refuses connections, and the
    // failed connection is expected to give ret 1 with heat -1.
    m_env.Set("InteractiveHost", "refused.yq.localhost:1");
    YqNetworkManager::GetInstance()->Init();
    YqNetworkManager::GetInstance()->GetLiveRoomHotValue();
    ASSERT_TRUE(yqtest::PumpUntil([&] { return heats.Size() >= cases.size() + 1; }));
    EXPECT_EQ(heats.Items().back(), std::make_pair(1, -1));
    QObject::disconnect(connection);
}

TEST_F(AudienceTest, LikeSignalConvertsSwitchAndCount) {
    using Like = std::tuple<int, int, bool>;
    Collector<Like> likes;
    auto connection = QObject::connect(
        YqNetworkManager::GetInstance(), &YqNetworkManager::sigGetLiveRoomLikeValue, YqNetworkManager::GetInstance(),
        [&likes](int ret, int count, bool on) {
            likes.Add(Like{ret, count, on});
        },
        Qt::DirectConnection);
    struct Case {
        const char *data;
        Like expected;
    };
    // Expected values from these cases: any switch string but "0" counts as on, as do the numbers
    // 1 and 2.9, while the boolean true counts as off. A count string keeps a leading sign past
    // blanks ("  -8 likes" gives -8) and a huge one clamps to 2147483647 ("99999999999"). A
    // negative number (-5), "x12" or an array give 0. A missing switch or a null count gives ret
    // 31 and -1.
    const std::vector<Case> cases = {
        {R"({"thumb_switch": "1", "thumb_count": "12"})", Like{0, 12, true}},
        {R"({"thumb_switch": "0", "thumb_count": "12"})", Like{0, 12, false}},
        {R"({"thumb_switch": "", "thumb_count": "  -8 likes"})", Like{0, -8, true}},
        {R"({"thumb_switch": "on", "thumb_count": 7})", Like{0, 7, true}},
        {R"({"thumb_switch": 1, "thumb_count": -5})", Like{0, 0, true}},
        {R"({"thumb_switch": 0, "thumb_count": "x12"})", Like{0, 0, false}},
        {R"({"thumb_switch": true, "thumb_count": 7})", Like{0, 7, false}},
        {R"({"thumb_switch": 2.9, "thumb_count": [7]})", Like{0, 0, true}},
        {R"({"thumb_switch": "1", "thumb_count": "99999999999"})", Like{0, 2147483647, true}},
        {R"({"thumb_count": 7})", Like{31, -1, false}},
        {R"({"thumb_switch": "1", "thumb_count": null})", Like{31, -1, false}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        m_server.Answer("/_thumbs/thumb_count", BackendResponse::Envelope(cases[i].data));
        YqNetworkManager::GetInstance()->GetLiveRoomLikeValue();
        ASSERT_TRUE(yqtest::PumpUntil([&] { return likes.Size() >= i + 1; })) << cases[i].data;
        EXPECT_EQ(likes.Items()[i], cases[i].expected) << cases[i].data;
    }
    // A nonzero code with a data object still yields ret 30, like the heat signal.
    m_server.Answer("/_thumbs/thumb_count", BackendResponse::Json(R"({"code": 7, "data": {}})"));
    YqNetworkManager::GetInstance()->GetLiveRoomLikeValue();
    ASSERT_TRUE(yqtest::PumpUntil([&] { return likes.Size() >= cases.size() + 1; }));
    EXPECT_EQ(likes.Items().back(), (Like{30, -1, false}));

    const BackendRequest request = LastRequest("/_thumbs/thumb_count");
    EXPECT_EQ(request.strMethod, "POST");
    EXPECT_EQ(request.strBody, R"({"alive_id": "alive-2", "app_id": "app-1"})");
    EXPECT_EQ(request.Header("Host"), m_server.HttpsHost("interact.yq.localhost"));
    QObject::disconnect(connection);
}

TEST_F(AudienceTest, OnlineCountIsEmittedOnTheCallingThreadOnlyForParsedAnswers) {
    std::vector<std::pair<int, int>> counts;
    // No connection type is given, yet the checks right after each call expect the signal already
    // delivered, as the test's name requires.
    auto connection = QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigGetOnlineUserListSync,
                                       [&counts](int code, int total) { counts.emplace_back(code, total); });
    const std::string v1 = "/_qt_client/_live_client/online_user_list";
    const std::string v2 = "/_qt_client/_live_client/online_user_count/2.0.0";
    struct Case {
        BackendResponse answer;
        std::vector<std::pair<int, int>> first;  // GetOnlineUserListSync
        std::vector<std::pair<int, int>> second; // GetOnlineUserListV2Sync
    };
    // Only a numeric total with code 0 reaches both calls. An error code with a data object is
    // emitted as (401, 0) by the first call only. A string code, a string total, a body that is
    // not JSON, an empty body and HTTP 500 emit nothing.
    const std::vector<Case> cases = {
        {BackendResponse::Envelope(R"({"total": 37})"), {{0, 37}}, {{0, 37}}},
        {BackendResponse::Json(R"({"code": 401, "data": {}})"), {{401, 0}}, {}},
        {BackendResponse::Json(R"({"code": 401})"), {}, {}},
        {BackendResponse::Json(R"({"code": "0", "data": {"total": 3}})"), {}, {}},
        {BackendResponse::Envelope(R"({"total": "37"})"), {}, {}},
        {BackendResponse::Text("<html></html>"), {}, {}},
        {BackendResponse::Json(""), {}, {}},
        {BackendResponse::Json(R"({"code": 0, "data": {"total": 5}})", 500), {}, {}},
    };
    for (const Case &c : cases) {
        m_server.Answer(v1, c.answer);
        m_server.Answer(v2, c.answer);
        // Cleared before each call, so the comparison sees exactly what that one call emitted.
        counts.clear();
        YqNetworkManager::GetInstance()->GetOnlineUserListSync(); // emits before it returns
        EXPECT_EQ(counts, c.first) << c.answer.strBody;
        counts.clear();
        YqNetworkManager::GetInstance()->GetOnlineUserListV2Sync();
        EXPECT_EQ(counts, c.second) << c.answer.strBody;
    }
    EXPECT_EQ(LastRequest(v1).strBody, R"({"alive_id": "alive-2", "app_id": "app-1"})");
    // The second version adds room_id from the cached group and a fixed user_type of "2".
    EXPECT_EQ(LastRequest(v2).strBody,
              R"({"alive_id": "alive-2", "app_id": "app-1", "room_id": "group-3", "user_type": "2"})");
    EXPECT_EQ(LastRequest(v2).strMethod, "POST");
    EXPECT_EQ(LastRequest(v2).Header("Host"), m_server.HttpsHost("gw.yq.localhost"));
    QObject::disconnect(connection);
}

TEST_F(AudienceTest, SynchronousHeatAndLikesKeepOutValuesWhereTheAnswerSaysNothing) {
    YqBackend *backend = YqBackend::GetInstance();
    LogCapture log;
    int heat = -7;
    EXPECT_TRUE(backend->GetLiveRoomHotValue(m_param, heat));
    EXPECT_EQ(heat, AudienceFixture::kHeat);
    EXPECT_EQ(LastRequest("/_thumbs/heat").strMethod, "GET");
    EXPECT_EQ(LastRequest("/_thumbs/heat").QueryValue("app_id"), "app-1"); // the common query, not the param
    EXPECT_TRUE(log.Contains("获取直播间热度启动："));
    EXPECT_TRUE(log.Contains("获取直播间热度结束(状态：true)"));
    // A data object without a number and a bare string both give false and reset heat from -7 to
    // 0.
    for (const char *data : {R"({"heat": 3})", R"("1520")"}) {
        m_server.Answer("/_thumbs/heat", BackendResponse::Envelope(data));
        heat = -7;
        EXPECT_FALSE(backend->GetLiveRoomHotValue(m_param, heat)) << data;
        EXPECT_EQ(heat, 0) << data;
    }
    EXPECT_TRUE(log.Contains("获取直播间热度结束(状态：false)"));

    struct Case {
        const char *data;
        bool ok;
        int likes;
        bool on;
    };
    // Expected values from these cases: likes and on keep -9 and true wherever the field is
    // absent, null or a boolean. A negative number becomes 0. A non-object data gives false with
    // both values untouched.
    for (const Case &c :
         {Case{R"({"thumb_switch": "0", "thumb_count": "12"})", true, 12, false},
          Case{R"({"thumb_switch": 3, "thumb_count": -4})", true, 0, true}, Case{"{}", true, -9, true},
          Case{R"({"thumb_switch": true, "thumb_count": null})", true, -9, true}, Case{R"("12")", false, -9, true}}) {
        m_server.Answer("/_thumbs/thumb_count", BackendResponse::Envelope(c.data));
        int likes = -9;
        bool on = true;
        EXPECT_EQ(backend->GetLiveRoomLikeValue(m_param, likes, on), c.ok) << c.data;
        EXPECT_EQ(likes, c.likes) << c.data;
        EXPECT_EQ(on, c.on) << c.data;
    }
    // Unlike the signal version, this body carries m_param's ids and not the cached ones.
    EXPECT_EQ(LastRequest("/_thumbs/thumb_count").strBody, R"({"alive_id": "alive-p", "app_id": "app-p"})");
}

TEST_F(AudienceTest, SynchronousOnlineListAndHeatReport) {
    YqBackend *backend = YqBackend::GetInstance();
    LogCapture log;
    int total = -1;
    json11::Json data;
    EXPECT_TRUE(backend->GetOnlineUserList(total, data));
    EXPECT_EQ(total, AudienceFixture::kOnlineTotal);
    EXPECT_EQ(data["list"].array_items().size(), 1u);
    EXPECT_EQ(LastRequest("/_qt_client/_live_client/online_user_list").strBody,
              R"({"alive_id": "alive-2", "app_id": "app-1"})");
    EXPECT_EQ(log.Count("获取在线学员列表结束(状态：true)"), 1u);

    // A string total is not accepted: total keeps -1 and data receives the envelope's data object.
    m_server.Answer("/_qt_client/_live_client/online_user_list", BackendResponse::Envelope(R"({"total": "37"})"));
    total = -1;
    EXPECT_FALSE(backend->GetOnlineUserList(total, data));
    EXPECT_EQ(total, -1);
    EXPECT_EQ(data, json11::Json(json11::Json::object{{"total", "37"}}));
    EXPECT_FALSE(log.Contains("获取在线学员列表结束(状态：false)")); // no closing line without a total
    // With a nonzero code, data holds the whole answer, so its code field reads 5.
    m_server.Answer("/_qt_client/_live_client/online_user_list", BackendResponse::Json(R"({"code": 5, "msg": "no"})"));
    EXPECT_FALSE(backend->GetOnlineUserList(total, data));
    EXPECT_EQ(data["code"].int_value(), 5);
    EXPECT_EQ(log.Count("获取在线学员列表结束(状态：false)"), 1u);

    YqBackendModel::_YqLiveRoomHeatInfo heat;
    heat.nTeacherInHeat = 1;
    heat.nCommentHeat = 2;
    heat.nConnectHeat = 3;
    heat.nShareHeat = 4;
    EXPECT_TRUE(backend->ReportLiveRoomHotValue(m_param, heat));
    const BackendRequest report = LastRequest("/_thumbs/report_heat");
    // The heat info is sent as a JSON string nested in the body, with its keys sorted, beside
    // user_id from m_param.
    EXPECT_EQ(report.strBody,
              R"({"alive_id": "alive-p", "app_id": "app-p", "heat": "{\"comment_heat\": 2, )"
              R"(\"connect_heat\": 3, \"share_heat\": 4, \"teacher_in_heat\": 1}", "user_id": "user-p"})");
    EXPECT_TRUE(log.Contains("上报直播间热度启动："));
    EXPECT_TRUE(log.Contains("上报直播间热度结束(状态：true)"));
    m_server.Answer("/_thumbs/report_heat", BackendResponse::Json(R"({"code": 3, "msg": "late"})"));
    EXPECT_FALSE(backend->ReportLiveRoomHotValue(m_param, heat));
    EXPECT_TRUE(log.Contains("上报直播间热度结束(状态：false)"));
}

} // namespace
