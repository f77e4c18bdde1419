/*
 * Checks the community-related requests, namely link validation, web token, jump address and
 * community binding, in the asynchronous YqNetworkManager and the synchronous YqBackend, against
 * an in-process BackendServer. The fixture seeds the shared Cache with a login token and request
 * parameters and initialises both singletons after registering the routes. Each test overrides
 * answers per path, then compares the signal tuple or the synchronous result and output, the
 * recorded body, and in places the captured log. The asynchronous calls read the cache for their
 * body, while the synchronous ones take their values from arguments.
 */
#include "YqBackend.h"
#include "YqNetworkManager.h"

#include "Cache.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "SignalLog.h"
#include "YqCommunityRoutes.h"
#include "YqLiveRoomCache.h"

#include <gtest/gtest.h>

using yqbackend::BackendResponse;
using yqbackend::BackendServer;
using yqtest::SignalLog;

namespace {

// Full gateway paths of the community routes; the last two sit under a different prefix from the
// first two.
const char *kLinkPath = "/_qt_client/yq.base.alive.info_by_link/1.0.0";
const char *kKoTokenPath = "/_qt_client/yq.base.get_ko_token/1.0.0";
const char *kJumpPath = "/_qt_client/_alive/client/alive_jump_community";
const char *kInfoPath = "/_qt_client/_alive/client/community/get_alive_community_info";

class CommunityApi : public ::testing::Test {
protected:
    void SetUp() override {
        yqbackend::AddCommunityRoutes(m_server);
        Cache *cache = Cache::GetInstance();
        cache->Set("YqLoginCache.strToken", std::string("LOGIN-TOKEN-1"));
        cache->Set("YqRequestParamCache.strAppId", std::string("app-1"));
        cache->Set("YqRequestParamCache.strUserId", std::string("user-2"));
        cache->Set("YqRequestParamCache.strAliveId", std::string("alive-3"));
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
    }

    std::string LastBody(const char *path) const { return m_server.RequestsFor(path).back().strBody; }
    YqNetworkManager *Manager() { return YqNetworkManager::GetInstance(); }

    BackendServer m_server;
    yqtest::NetworkTestEnv m_env{m_server};
};

TEST_F(CommunityApi, LinkCheckSendsTheAppIdOnlyWhenGiven) {
    SignalLog<int, std::string> log(Manager(), &YqNetworkManager::sigCheckUrl);
    // An empty app id is left out of the body entirely; a non-empty one adds an "app_id" key, as
    // the second call shows.
    Manager()->CheckUrl("https://h5.yq.localhost/l/1", "");
    ASSERT_TRUE(log.Wait(1));
    EXPECT_EQ(LastBody(kLinkPath), R"({"query_content": "https://h5.yq.localhost/l/1", "token": "LOGIN-TOKEN-1"})");
    EXPECT_EQ(std::get<0>(log.Last()), 0);
    // The fixture answers with room data, so only one known member is searched for in the data
    // text.
    EXPECT_NE(std::get<1>(log.Last()).find(R"("alive_id": "l_6500a1")"), std::string::npos);
    Manager()->CheckUrl("link", "app-7");
    ASSERT_TRUE(log.Wait(2));
    EXPECT_EQ(LastBody(kLinkPath), R"({"app_id": "app-7", "query_content": "link", "token": "LOGIN-TOKEN-1"})");

    // The synchronous check: the caller's token, the test app id, no common query.
    LogCapture capture;
    std::string data = "unchanged";
    // The synchronous check sends the caller's token instead of the cached login token and, before
    // the environment sets test_app_id, no app id at all.
    ASSERT_TRUE(YqBackend::GetInstance()->CheckUrl("link", "CALLER-TOKEN", data));
    EXPECT_NE(data.find("公开课"), std::string::npos);
    EXPECT_EQ(m_server.RequestsFor(kLinkPath).back().strQuery, "");
    EXPECT_EQ(LastBody(kLinkPath), R"({"query_content": "link", "token": "CALLER-TOKEN"})");
    // Init is run again after setting the environment value, and the next body then carries app_id
    // "test-app".
    m_env.Set("test_app_id", "test-app");
    YqBackend::GetInstance()->Init();
    // A "data" that is a string rather than an object makes the check fail and leaves the output
    // text untouched.
    m_server.Answer(kLinkPath, BackendResponse::Json(R"({"code": 0, "data": "text"})"));
    data = "unchanged";
    EXPECT_FALSE(YqBackend::GetInstance()->CheckUrl("link", "CALLER-TOKEN", data));
    EXPECT_EQ(data, "unchanged");
    EXPECT_EQ(LastBody(kLinkPath), R"({"app_id": "test-app", "query_content": "link", "token": "CALLER-TOKEN"})");
    EXPECT_TRUE(capture.Contains("校验直播间链接启动："));
    EXPECT_TRUE(capture.Contains("校验直播间链接结束（状态：true）"));
    EXPECT_TRUE(capture.Contains("校验直播间链接结束（状态：false）"));
    // The caller's token goes into the body but must not appear in any captured log line.
    EXPECT_FALSE(capture.Contains("CALLER-TOKEN"));
}

// The asynchronous call fails with 31 only when "ko_token" is absent, null or the data is not an
// object; a number still gives 0 with an empty token. The synchronous call succeeds only when the
// token is a string, and writes its output only then.
TEST_F(CommunityApi, WebTokenNeedsAMember) {
    SignalLog<int, std::string> log(Manager(), &YqNetworkManager::sigGetH5KoToken);
    struct Case {
        const char *data;
        int ret;
        const char *token;
        bool syncOk;
    };
    size_t n = 0;
    for (const Case &c :
         {Case{R"({"ko_token": "KO-1"})", 0, "KO-1", true}, Case{R"({"ko_token": 5})", 0, "", false},
          Case{R"({"ko_token": null})", 31, "", false}, Case{"{}", 31, "", false}, Case{"[1]", 31, "", false}}) {
        m_server.Answer(kKoTokenPath, BackendResponse::Envelope(c.data));
        Manager()->GetH5KoToken();
        ASSERT_TRUE(log.Wait(++n)) << c.data;
        EXPECT_EQ(log.Last(), std::make_tuple(c.ret, std::string(c.token))) << c.data;
        // The synchronous body comes entirely from this parameter, so it differs from the
        // asynchronous body built from the cache.
        YqBackendModel::YqRequestParam param;
        param.strAppId = "app-9";
        param.strUserId = "user-9";
        param.strToken = "REQ-TOKEN";
        param.strAliveId = "alive-9";
        std::string token = "unchanged";
        EXPECT_EQ(YqBackend::GetInstance()->GetH5KoToken(param, token), c.syncOk) << c.data;
        EXPECT_EQ(token, c.syncOk ? c.token : "unchanged") << c.data;
        EXPECT_EQ(LastBody(kKoTokenPath),
                  R"({"alive_id": "alive-9", "app_id": "app-9", "token": "REQ-TOKEN", "user_id": "user-9"})");
    }
    // The first recorded request is the first asynchronous call, whose body is built from the
    // cached app, user and alive ids and the login token.
    EXPECT_EQ(m_server.RequestsFor(kKoTokenPath).front().strBody,
              R"({"alive_id": "alive-3", "app_id": "app-1", "token": "LOGIN-TOKEN-1", "user_id": "user-2"})");
}

// The asynchronous call emits the address; the synchronous one writes it into the room cache's
// strJumpUrl and keeps the other room fields. An answer without the expected member gives 31.
TEST_F(CommunityApi, JumpAddressGoesToTheSignalOrTheRoomRecord) {
    SignalLog<int, std::string> log(Manager(), &YqNetworkManager::sigAliveJumpCommunity);
    Manager()->AliveJumpCommunity("c_100");
    ASSERT_TRUE(log.Wait(1));
    EXPECT_EQ(log.Last(), std::make_tuple(0, std::string("https://h5.yq.localhost/community/c_100")));
    EXPECT_EQ(LastBody(kJumpPath), R"({"alive_id": "alive-3", "app_id": "app-1", "community_id": "c_100", )"
                                   R"("live_type": 1, "user_id": "user-2"})");

    // A copy of the room cache is changed and stored back, so strUserTitle can show that the later
    // write touched only the jump address.
    YqRoomCache room = YqLiveRoomCache::GetInstance()->GetRoomCache();
    room.strJumpUrl = "old";
    room.strUserTitle = "title";
    YqLiveRoomCache::GetInstance()->SetRoomCache(room);
    ASSERT_TRUE(YqBackend::GetInstance()->AliveJumpCommunity("c_100"));
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetRoomCache().strJumpUrl, "https://h5.yq.localhost/community/c_100");
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetRoomCache().strUserTitle, "title");

    m_server.Answer(kJumpPath, BackendResponse::Envelope(R"({"url": "x"})"));
    Manager()->AliveJumpCommunity("c_100");
    ASSERT_TRUE(log.Wait(2));
    EXPECT_EQ(log.Last(), std::make_tuple(31, std::string()));
    room.strJumpUrl = "kept";
    YqLiveRoomCache::GetInstance()->SetRoomCache(room);
    // With the failing override still in place, a null community id is sent as an empty
    // "community_id", the call returns false and the stored address stays "kept".
    EXPECT_FALSE(YqBackend::GetInstance()->AliveJumpCommunity(nullptr));
    EXPECT_EQ(LastBody(kJumpPath).find(R"("community_id": "")") != std::string::npos, true);
    EXPECT_EQ(YqLiveRoomCache::GetInstance()->GetRoomCache().strJumpUrl, "kept");
}

// Three readers of the same answer apply different rules. The signal needs is_bind_community 1 and
// a string community_id. The manager's synchronous call fails only on an error or an explicit 0
// and wrote its output only in the first case. The backend call writes the id exactly when it
// returns true. Errors map to 30 for a non-zero code, 20 for HTML with 200 and 10 for 502.
TEST_F(CommunityApi, CommunityInfoRulesOfTheThreeClients) {
    SignalLog<int, std::string> log(Manager(), &YqNetworkManager::sigGetAliveCommunityInfo);
    struct Case {
        const char *answer;
        int status;
        int asyncRet;
        const char *asyncId;
        bool syncOk;        // GetAliveCommunityInfoSync
        const char *syncId; // its output ("-" = unchanged)
        bool backendOk;     // YqBackend::GetAliveCommunityInfo
    };
    const std::vector<Case> cases = {
        {R"({"code": 0, "data": {"is_bind_community": 1, "community_item": {"community_id": "c_1"}}})", 200, 0, "c_1",
         true, "c_1", true},
        {R"({"code": 0, "data": {"is_bind_community": 0}})", 200, 31, "", false, "-", false},
        {R"({"code": 0, "data": {"is_bind_community": 1, "community_item": {"community_id": 7}}})", 200, 31, "", true,
         "-", false},
        {R"({"code": 0, "data": {"is_bind_community": 1, "community_item": []}})", 200, 31, "", true, "-", false},
        {R"({"code": 0, "data": {"is_bind_community": "1"}})", 200, 31, "", true, "-", false},
        {R"({"code": 0, "data": {}})", 200, 31, "", true, "-", false},
        {R"({"code": 0})", 200, 31, "", true, "-", false},
        // An error code is a failure for every client.
        {R"({"code": 40001, "msg": "expired", "data": {}})", 200, 30, "", false, "-", false},
        {"<html>oops</html>", 200, 20, "", false, "-", false},
        {"<html>bad gateway</html>", 502, 10, "", false, "-", false},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        m_server.Answer(kInfoPath, BackendResponse::Json(c.answer, c.status));
        Manager()->GetAliveCommunityInfo();
        ASSERT_TRUE(log.Wait(++n)) << c.answer;
        EXPECT_EQ(log.Last(), std::make_tuple(c.asyncRet, std::string(c.asyncId))) << c.answer;

        // "-" is a sentinel: it stays only if the call did not write its output.
        std::string id = "-";
        EXPECT_EQ(Manager()->GetAliveCommunityInfoSync(id), c.syncOk) << c.answer;
        EXPECT_EQ(id, c.syncId) << c.answer;

        std::string backendId = "-";
        EXPECT_EQ(YqBackend::GetInstance()->GetAliveCommunityInfo(backendId), c.backendOk) << c.answer;
        EXPECT_EQ(backendId, c.backendOk ? c.asyncId : "-") << c.answer; // true exactly when written
    }
    // The community-info body carries just the cached alive and app ids, with no token.
    EXPECT_EQ(LastBody(kInfoPath), R"({"alive_id": "alive-3", "app_id": "app-1"})");
}

} // namespace
