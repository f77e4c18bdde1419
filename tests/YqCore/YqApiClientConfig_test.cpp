/*
 * Drives the client-configuration requests of the asynchronous YqNetworkManager and the
 * synchronous YqBackend against an in-process BackendServer, then checks both the bytes each
 * request sent and what each client did with the answer. Each test seeds the process-wide Cache
 * singleton and initialises both singletons. It then overrides the answer for one path with
 * m_server.Answer, calls a method, and waits for the matching signal through SignalLog or pumps
 * the event loop until the cache changes. Across the tests the signal codes read as 0 for success,
 * 10 for an HTTP error status, 30 for a non-zero "code" and 31 for an answer whose data lacks the
 * expected member. Bodies are compared as whole text, so the json11 dump format (sorted keys, ", "
 * and ": " separators) is part of each expectation.
 */
#include "YqBackend.h"
#include "YqNetworkManager.h"

#include "Cache.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "SignalLog.h"
#include "YqClientConfigRoutes.h"
#include "YqCommonCache.h"
#include "YqNetwork.h"

#include <gtest/gtest.h>

using yqbackend::BackendResponse;
using yqbackend::BackendServer;
using yqtest::SignalLog;

namespace {

// Full gateway paths of the config routes; each test reads the last request recorded under one of
// these to see what was sent.
const char *kVersionPath = "/_qt_client/yq.base.open.check_version/1.0.0";
const char *kWelcomePath = "/_qt_client/yq.base.open.get_welcome/1.0.0";
const char *kAboutPath = "/_qt_client/yq.config.about/1.0.0";
const char *kLiveGetPath = "/_qt_client/yq.config.live.get/1.0.0";
const char *kLiveSetPath = "/_qt_client/yq.config.live.set/1.0.0";
const char *kBeautyGetPath = "/_qt_client/yq.config.beauty.get/1.0.0";
const char *kBeautySetPath = "/_qt_client/yq.config.beauty.set/1.0.0";
const char *kSoftListPath = "/_qt_client/yq.config.screen_share_config_list/1.0.0";
const char *kToolsPath = "/_qt_client/yq.toolbox.get_layout/1.0.0";
const char *kPositionPath = "/_qt_client/get_nation_code_by_ip";

// The parse error text is dropped: on bad input json11 yields a null Json, so a later member
// lookup gives an empty string or zero rather than failing.
json11::Json Parse(const std::string &text) {
    std::string err;
    return json11::Json::parse(text, err);
}

class ClientConfigApi : public ::testing::Test {
protected:
    // The routes go in first and the two Init calls come last, after the cache and the test app id
    // are set. The community tests show that a changed test_app_id reaches the synchronous
    // backend's bodies only after Init runs again.
    void SetUp() override {
        yqbackend::AddClientConfigRoutes(m_server);
        Cache *cache = Cache::GetInstance();
        // The login token and the request-parameter token differ on purpose, so each expected body
        // shows which cache family a request reads: the version, live and beauty calls carry
        // LOGIN-TOKEN-1, the tools call PARAM-TOKEN-2.
        cache->Set("YqLoginCache.strToken", std::string("LOGIN-TOKEN-1"));
        cache->Set("YqLoginCache.bIsTeacher", true);
        // strCV appears as "sv" in the welcome body, while the version check sends a fixed
        // "Windows" whatever this holds.
        cache->Set("YqRequestParamCache.strCV", std::string("Debian 12"));
        cache->Set("YqRequestParamCache.strClientBitness", std::string("64"));
        cache->Set("YqRequestParamCache.strOSBitness", std::string("64"));
        cache->Set("YqRequestParamCache.strAppId", std::string("app-1"));
        cache->Set("YqRequestParamCache.strToken", std::string("PARAM-TOKEN-2"));
        cache->Set("YqRequestParamCache.strAliveId", std::string("alive-3"));
        m_env.Set("test_app_id", "test-app");
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
    }

    // Uses back() on the recorded list, so it must only be called after at least one request
    // reached that path; on an empty list back() is undefined.
    std::string LastBody(const char *path) const { return m_server.RequestsFor(path).back().strBody; }

    YqNetworkManager *Manager() { return YqNetworkManager::GetInstance(); }

    BackendServer m_server;
    // Declared after m_server because its initializer takes m_server; members are built in
    // declaration order, so swapping the two would hand it an unconstructed server.
    yqtest::NetworkTestEnv m_env{m_server};
};

// bIsTeacher true gives "role": 0 and false gives "role": 1. The last signal argument echoes the
// bool passed to CheckUpdateInfo, not anything in the answer.
TEST_F(ClientConfigApi, VersionCheckSendsTheRoleAsANumberAndEchoesInit) {
    SignalLog<int, std::string, bool> log(Manager(), &YqNetworkManager::sigCheckUpdateInfo);
    Manager()->CheckUpdateInfo("desk-1", true);
    ASSERT_TRUE(log.Wait(1));
    // Key order is json11's sorted order. "sv" and "sw" are constant here rather than taken from
    // the cache.
    EXPECT_EQ(LastBody(kVersionPath), R"({"client_bitness": "64", "dn": "desk-1", "os_bitness": "64", "role": 0, )"
                                      R"("sv": "Windows", "sw": "3.8.0.2", "token": "LOGIN-TOKEN-1"})");
    EXPECT_EQ(std::get<0>(log.Last()), 0);
    EXPECT_EQ(std::get<2>(log.Last()), true);
    // The second signal argument is the data object as text, so it is parsed again before its
    // members are checked.
    const json11::Json data = Parse(std::get<1>(log.Last()));
    EXPECT_EQ(data["version"].string_value(), "3.9.0.1");

    Cache::GetInstance()->Set("YqLoginCache.bIsTeacher", false);
    // This override stays in place for the rest of the test; the refused answer must produce (30,
    // "", init) with the data text left empty.
    m_server.Answer(kVersionPath, BackendResponse::Json(R"({"code": 10086, "msg": "no", "data": {}})"));
    Manager()->CheckUpdateInfo("desk-1", false);
    ASSERT_TRUE(log.Wait(2));
    EXPECT_NE(LastBody(kVersionPath).find(R"("role": 1)"), std::string::npos);
    EXPECT_EQ(log.Last(), std::make_tuple(30, std::string(), false));
}

// The upload switch is read from a JSON string as leading decimal text. "1" gives 1, "  -7x" gives
// -7 with the spaces skipped and the letters dropped, "abc" gives 0, and a JSON number 1 is not
// text, so it gives 0. "is_available" counts only as a JSON bool, and a non-string "chinese"
// leaves both texts empty.
TEST_F(ClientConfigApi, WelcomeReadsTheSwitchAsDecimalText) {
    SignalLog<int, bool, int, std::string, std::string> log(Manager(), &YqNetworkManager::sigGetWelcomeParam);
    struct Case {
        const char *data;
        int ret;
        bool available;
        int uploadSwitch;
        const char *cn;
        const char *en;
    };
    const std::vector<Case> cases = {
        {R"({"is_available": true, "upload_log_switch": "1", "welcome": {"chinese": "你好", "english": "Hi"}})", 0,
         true, 1, "你好", "Hi"},
        {R"({"is_available": "true", "upload_log_switch": 1})", 0, false, 0, "", ""},
        {R"({"upload_log_switch": "  -7x", "welcome": {"chinese": 5}})", 0, false, -7, "", ""},
        {R"({"upload_log_switch": "abc"})", 0, false, 0, "", ""},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        // Every case answers through an envelope and expects ret 0, so the differences come only
        // from how the data members are typed.
        m_server.Answer(kWelcomePath, BackendResponse::Envelope(c.data));
        Manager()->GetWelcomeParam("desk-1", "3.8.0.2");
        // Wait counts signals since the log was made, so the expected total grows by one per case.
        ASSERT_TRUE(log.Wait(++n)) << c.data;
        EXPECT_EQ(log.Last(), std::make_tuple(c.ret, c.available, c.uploadSwitch, std::string(c.cn), std::string(c.en)))
            << c.data;
        // The parsed switch is also written to the flat cache key on each successful answer,
        // including 0 and -7.
        EXPECT_EQ(Cache::GetInstance()->GetInt("YqWelcomeCache.nUploadLogSwitch"), c.uploadSwitch) << c.data;
    }
    // Unlike the version check, the welcome body takes "sv" from the cached strCV ("Debian 12")
    // and carries no token.
    EXPECT_EQ(LastBody(kWelcomePath), R"({"dn": "desk-1", "sv": "Debian 12", "sw": "3.8.0.2"})");

    // A failed check reports -1 and writes no key.
    Cache::GetInstance()->Set("YqWelcomeCache.nUploadLogSwitch", 5);
    // A 503 HTML answer is a transport failure: ret 10 and switch -1. The seeded 5 shows the key
    // was not touched.
    m_server.Answer(kWelcomePath, BackendResponse::Text("<html>busy</html>", 503));
    Manager()->GetWelcomeParam("desk-1", "3.8.0.2");
    ASSERT_TRUE(log.Wait(++n));
    EXPECT_EQ(log.Last(), std::make_tuple(10, false, -1, std::string(), std::string()));
    EXPECT_EQ(Cache::GetInstance()->GetInt("YqWelcomeCache.nUploadLogSwitch"), 5);
}

// The three requests are started back to back and may complete in any order; each log waits for
// its own single signal.
TEST_F(ClientConfigApi, DataTextsOfAboutToolsAndPosition) {
    SignalLog<int, std::string> about(Manager(), &YqNetworkManager::sigGetAboutConfig);
    SignalLog<int, std::string> tools(Manager(), &YqNetworkManager::sigGetToolsInfo);
    SignalLog<int, std::string> position(Manager(), &YqNetworkManager::sigGetPosition);
    Manager()->GetAboutConfig();
    Manager()->GetToolsInfo();
    Manager()->GetPosition();
    ASSERT_TRUE(about.Wait() && tools.Wait() && position.Wait());
    EXPECT_EQ(std::get<0>(about.Last()), 0);
    // The about data is a JSON array, so its text starts with '['.
    EXPECT_EQ(std::get<1>(about.Last()).front(), '[');
    EXPECT_EQ(std::get<1>(tools.Last()).find("\"code\""), std::string::npos); // "data" only
    EXPECT_NE(std::get<1>(tools.Last()).find("答题器"), std::string::npos);
    EXPECT_EQ(position.Last(), std::make_tuple(0, std::string(R"({"nation_code": "CN"})")));

    // About and position send no body at all; position and no other takes the test app id.
    EXPECT_EQ(LastBody(kAboutPath), "");
    // Beyond the empty body, the query shows which app id each route receives: position takes
    // test_app_id from the environment, about the cached strAppId.
    EXPECT_EQ(LastBody(kPositionPath), "");
    EXPECT_EQ(m_server.RequestsFor(kPositionPath).back().QueryValue("app_id"), "test-app");
    EXPECT_EQ(m_server.RequestsFor(kAboutPath).back().QueryValue("app_id"), "app-1");
    // The tools body reads the request-parameter family: alive id, app id and its own token.
    EXPECT_EQ(LastBody(kToolsPath), R"({"alive_id": "alive-3", "app_id": "app-1", "token": "PARAM-TOKEN-2"})");

    // "data" is null, so the tools call fails with 31 and an empty text even though "code" is 0.
    m_server.Answer(kToolsPath, BackendResponse::Json(R"({"code": 0, "data": null})"));
    Manager()->GetToolsInfo();
    ASSERT_TRUE(tools.Wait(2));
    EXPECT_EQ(tools.Last(), std::make_tuple(31, std::string()));
}

// Get reports the live config as text with 31 when "user_live_config" is missing. Set parses the
// caller's text and dumps it again, so spacing and key order in the sent body are json11's, not
// the caller's.
TEST_F(ClientConfigApi, LiveSettingsAreReadAndSentParsed) {
    SignalLog<int, std::string> got(Manager(), &YqNetworkManager::sigGetUserSettingConfig);
    SignalLog<int> set(Manager(), &YqNetworkManager::sigSetUserSettingConfig);
    Manager()->GetUserSettingConfig();
    ASSERT_TRUE(got.Wait());
    EXPECT_EQ(std::get<0>(got.Last()), 0);
    // The fixture's live config holds quality 3; only a substring is checked, so other members may
    // vary.
    EXPECT_NE(std::get<1>(got.Last()).find(R"("quality": 3)"), std::string::npos);
    EXPECT_EQ(LastBody(kLiveGetPath), R"({"token": "LOGIN-TOKEN-1"})");

    m_server.Answer(kLiveGetPath, BackendResponse::Envelope(R"({"other": 1})"));
    Manager()->GetUserSettingConfig();
    ASSERT_TRUE(got.Wait(2));
    EXPECT_EQ(got.Last(), std::make_tuple(31, std::string()));

    // Traced example: the input holds resolution then quality with extra spaces, and the body
    // carries {"quality": 2, "resolution": 720}, reordered and respaced.
    Manager()->SetUserSettingConfig(R"({"resolution": 720,   "quality": 2})");
    ASSERT_TRUE(set.Wait(1));
    EXPECT_EQ(std::get<0>(set.Last()), 0);
    EXPECT_EQ(LastBody(kLiveSetPath),
              R"({"token": "LOGIN-TOKEN-1", "user_live_config": {"quality": 2, "resolution": 720}})");
    // Unparsable text is still sent, with "user_live_config" null, and the call still emits a
    // signal.
    Manager()->SetUserSettingConfig("not json");
    ASSERT_TRUE(set.Wait(2));
    EXPECT_EQ(LastBody(kLiveSetPath), R"({"token": "LOGIN-TOKEN-1", "user_live_config": null})");
}

// Get spreads the answer over the beauty effect and filter families in the cache and logs the
// document it applied. Set builds its body from those families and echoes the save type in the
// signal. The save results run 502 to 10, an HTML 200 to 20, any non-zero "code" (500 or -1) to
// 30, and code 0 to 0.
TEST_F(ClientConfigApi, BeautySettingsFillTheBeautyFamiliesAndSavesEchoTheType) {
    SignalLog<int, std::string> got(Manager(), &YqNetworkManager::sigGetUserBeautyConfig);
    SignalLog<int, YqSetBeautyConfigType> set(Manager(), &YqNetworkManager::sigSetUserBeautyConfig);
    LogCapture capture;
    Manager()->GetUserBeautyConfig();
    ASSERT_TRUE(got.Wait());
    EXPECT_EQ(std::get<0>(got.Last()), 0);
    // 60 and 70 come from the fixture's beauty config, so later saves must send the same numbers
    // back.
    EXPECT_EQ(Cache::GetInstance()->GetInt("YqBeautyEffectConfigCache.nSkinSmooth"), 60);
    EXPECT_EQ(Cache::GetInstance()->GetInt("YqBeautyFilterConfigCache.nFilterValue"), 70);
    EXPECT_TRUE(capture.Contains("SetBeautyConfig: {"));

    // The save sends the document built from the families; a refusal in a
    // 2xx answer is not a save.
    const auto type = static_cast<YqSetBeautyConfigType>(3);
    // The type is a value cast from 3, and the signal must carry it back unchanged; this refusal
    // arrives in a 200 JSON answer.
    m_server.Answer(kBeautySetPath, BackendResponse::Json(R"({"code": 500, "msg": "failed"})"));
    Manager()->SetUserBeautyConfig(type);
    ASSERT_TRUE(set.Wait(1));
    EXPECT_EQ(set.Last(), std::make_tuple(30, type));
    const json11::Json sent = Parse(LastBody(kBeautySetPath));
    EXPECT_EQ(sent["token"].string_value(), "LOGIN-TOKEN-1");
    // The body is rebuilt from the cache families filled by the Get above, which is why
    // skin_smooth is 60.
    EXPECT_EQ(sent["beauty_config"]["effect"]["skin_smooth"].int_value(), 60);
    struct Case {
        BackendResponse answer;
        int expected;
    };
    const Case cases[] = {
        {BackendResponse::Text("bad gateway", 502), 10},
        {BackendResponse::Text("<html>saved</html>"), 20},
        {BackendResponse::Json(R"({"code": -1})"), 30},
        {BackendResponse::Json(R"({"code": 0, "msg": "ok"})"), 0},
    };
    // Starts at 1 because the refused save above already produced one signal.
    int count = 1;
    for (const Case &c : cases) {
        m_server.Answer(kBeautySetPath, c.answer);
        Manager()->SetUserBeautyConfig(SET_BEAUTY_CONFIG_ALL);
        ASSERT_TRUE(set.Wait(++count));
        EXPECT_EQ(set.Last(), std::make_tuple(c.expected, SET_BEAUTY_CONFIG_ALL)) << c.answer.strBody;
    }

    // A null "beauty_config" fails the read with 31 and an empty text.
    m_server.Answer(kBeautyGetPath, BackendResponse::Envelope(R"({"beauty_config": null})"));
    Manager()->GetUserBeautyConfig();
    ASSERT_TRUE(got.Wait(2));
    EXPECT_EQ(got.Last(), std::make_tuple(31, std::string()));
}

// The soft-list request emits no signal, so the test watches the cache key instead and waits on
// request counts.
TEST_F(ClientConfigApi, ScreenShareListIsStoredWithoutSignal) {
    const char *key = "YqScreenShareSilenceSoftList.jsonSoftList";
    // Cache is shared by the whole process, so the key is removed first; otherwise the poll below
    // could pass on a list left by another test.
    Cache::GetInstance()->Remove(key);
    Manager()->GetScreenShareSoftList();
    ASSERT_TRUE(yqtest::PumpUntil([&] { return Cache::GetInstance()->GetJson(key).is_array(); }));
    EXPECT_EQ(Cache::GetInstance()->GetJson(key)[0]["process"].string_value(), "QQMusic.exe");
    // The query app_id is test_app_id from the environment, not the cached strAppId.
    EXPECT_EQ(m_server.RequestsFor(kSoftListPath).back().QueryValue("app_id"), "test-app");

    // A failed answer leaves the list as it was.
    m_server.Answer(kSoftListPath, BackendResponse::Json(R"({"code": 7, "data": []})"));
    // A non-zero code with an empty array must not overwrite the two-entry list stored by the
    // first call.
    Manager()->GetScreenShareSoftList();
    // Waits for the second request to reach the server, then pumps 200 ms more so that a late
    // cache write would still show before the size check.
    ASSERT_TRUE(yqtest::PumpUntil([&] { return m_server.CountFor(kSoftListPath) == 2; }));
    yqtest::PumpFor(200);
    EXPECT_EQ(Cache::GetInstance()->GetJson(key).array_items().size(), 2u);
}

// The synchronous check copies a member only when its JSON type matches the field. Here is_update
// (a number) and url (a number) leave "true" and "keep" alone, while is_alert, version and remark
// are taken. Its body adds app_id from the environment and sends no common query.
TEST_F(ClientConfigApi, SynchronousVersionCheckTakesOnlyTypedMembers) {
    YqSoftwareVersion::tagYqCheckUpdateParam param;
    param.strSv = "Debian";
    param.strSw = "3.8.0.2";
    param.strDn = "desk-2";
    param.strToken = "SYNC-TOKEN";
    param.nRole = 0;
    YqSoftwareVersion::tagYqSoftVersion version;
    version.strUrl = "keep";
    version.bIsUpdate = true;
    m_server.Answer(
        kVersionPath,
        BackendResponse::Envelope(R"({"is_update": 1, "is_alert": true, "version": "4.0", "url": 5, "remark": "r"})"));
    LogCapture capture;
    ASSERT_TRUE(YqBackend::GetInstance()->CheckUpdateInfo(param, version));
    EXPECT_TRUE(version.bIsUpdate); // a number is not taken
    EXPECT_TRUE(version.bIsAlert);
    EXPECT_EQ(version.strVersion, "4.0");
    EXPECT_EQ(version.strUrl, "keep");
    EXPECT_EQ(version.strRemark, "r");
    const auto request = m_server.RequestsFor(kVersionPath).back();
    EXPECT_EQ(request.strQuery, ""); // no common query
    EXPECT_EQ(request.strBody, R"({"app_id": "test-app", "dn": "desk-2", "role": 0, "sv": "Debian", "sw": "3.8.0.2", )"
                               R"("token": "SYNC-TOKEN"})");
    // The start and end log lines are checked; the start line includes the app id.
    EXPECT_TRUE(capture.Contains("检查更新请求启动："));
    EXPECT_TRUE(capture.Contains("app_id: test-app"));
    EXPECT_TRUE(capture.Contains("检查更新请求结束（状态：true）."));

    // Code 1 returns false and leaves the earlier "4.0" in place although the data holds another
    // version.
    m_server.Answer(kVersionPath, BackendResponse::Json(R"({"code": 1, "data": {"version": "9"}})"));
    EXPECT_FALSE(YqBackend::GetInstance()->CheckUpdateInfo(param, version));
    EXPECT_EQ(version.strVersion, "4.0");
}

// The synchronous welcome fills the struct in YqCommonCache but not the flat nUploadLogSwitch key,
// which keeps the seeded 4. GetAboutConfig appends one pair per well-formed element and keeps the
// pairs read before a bad one. The synchronous tools call returns the whole answer text, envelope
// included.
TEST_F(ClientConfigApi, SynchronousWelcomeAboutAndTools) {
    YqBackendModel::YqRequestParam param;
    param.strDn = "desk-3";
    param.strSv = "Debian";
    param.strSw = "3.8.0.2";
    param.strAppId = "app-9";
    param.strAliveId = "alive-9";
    param.strToken = "TOOLS-TOKEN";
    // Seeded with 4 so the check below can tell that this path does not write the flat key.
    Cache::GetInstance()->Set("YqWelcomeCache.nUploadLogSwitch", 4);
    ASSERT_TRUE(YqBackend::GetInstance()->GetWelcomeParam(param));
    const YqWelcomeCache welcome = YqCommonCache::GetInstance()->GetWelcomeCache();
    EXPECT_TRUE(welcome.bIsAvailable);
    EXPECT_EQ(welcome.nUploadLogSwitch, 1);
    EXPECT_EQ(welcome.strEnglish, "Welcome to the live client");
    EXPECT_EQ(Cache::GetInstance()->GetInt("YqWelcomeCache.nUploadLogSwitch"), 4); // not written here
    EXPECT_EQ(LastBody(kWelcomePath), R"({"dn": "desk-3", "sv": "Debian", "sw": "3.8.0.2"})");

    struct AboutCase {
        const char *data;
        bool ok;
        size_t pairs;
    };
    // Traced cases: two good elements give true and 2 pairs; a second element without string
    // fields gives false but keeps the 1 pair read first; an object instead of an array gives
    // false and 0; an empty array gives true and 0.
    for (const AboutCase &c : {AboutCase{R"([{"name": "a", "url": "b"}, {"name": "c", "url": "d"}])", true, 2},
                               AboutCase{R"([{"name": "a", "url": "b"}, {"name": 1}])", false, 1},
                               AboutCase{R"({"name": "a", "url": "b"})", false, 0}, AboutCase{"[]", true, 0}}) {
        m_server.Answer(kAboutPath, BackendResponse::Envelope(c.data));
        std::vector<std::pair<std::string, std::string>> about;
        EXPECT_EQ(YqBackend::GetInstance()->GetAboutConfig(about), c.ok) << c.data;
        EXPECT_EQ(about.size(), c.pairs) << c.data;
        // The synchronous about request sends "{}", while the asynchronous one above sends an
        // empty body.
        EXPECT_EQ(LastBody(kAboutPath), "{}");
    }

    std::string tools = "unchanged";
    ASSERT_TRUE(YqBackend::GetInstance()->GetToolsInfo(param, tools));
    const json11::Json whole = Parse(tools);
    EXPECT_EQ(whole["code"].int_value(), 0);
    EXPECT_EQ(whole["msg"].string_value(), "ok");
    EXPECT_TRUE(whole["data"].is_array()) << "the layout is an array of groups";
    EXPECT_EQ(LastBody(kToolsPath), R"({"alive_id": "alive-9", "app_id": "app-9", "token": "TOOLS-TOKEN"})");
    // A non-zero code, a missing code and a non-JSON answer all return false and leave the output
    // string as it was.
    for (const char *answer : {R"({"code": 3, "msg": "no", "data": {}})", R"({"msg": "no code"})", "<html/>"}) {
        m_server.Answer(kToolsPath, BackendResponse::Json(answer));
        std::string out = "unchanged";
        EXPECT_FALSE(YqBackend::GetInstance()->GetToolsInfo(param, out)) << answer;
        EXPECT_EQ(out, "unchanged") << answer;
    }
}

// The request-parameter argument is not used by either call: Get writes the answer into the
// YqSettingConfigCache keys, and Set builds "user_live_config" from six of those keys.
TEST_F(ClientConfigApi, SynchronousLiveSettingsRoundTripThroughTheSettingsFamily) {
    YqBackendModel::YqRequestParam unused;
    // Quality is zeroed first, so reading 3 afterwards shows the answer was stored.
    Cache::GetInstance()->Set("YqSettingConfigCache.nQuality", 0);
    ASSERT_TRUE(YqBackend::GetInstance()->GetUserSettingConfig(unused));
    EXPECT_EQ(Cache::GetInstance()->GetInt("YqSettingConfigCache.nQuality"), 3);
    EXPECT_EQ(Cache::GetInstance()->GetInt("YqSettingConfigCache.nResolution"), 1080);
    EXPECT_TRUE(Cache::GetInstance()->GetBool("YqSettingConfigCache.bAudioRaiseModel"));
    const auto request = m_server.RequestsFor(kLiveGetPath).back();
    EXPECT_EQ(request.strBody, "");
    EXPECT_EQ(request.QueryValue("app_id"), "test-app");

    // Quality is changed to 5 locally so the sent body proves Set reads the cache rather than the
    // last answer.
    Cache::GetInstance()->Set("YqSettingConfigCache.nQuality", 5);
    ASSERT_TRUE(YqBackend::GetInstance()->SetUserSettingConfig(unused));
    const json11::Json sent = Parse(LastBody(kLiveSetPath));
    EXPECT_EQ(sent["user_live_config"]["quality"].int_value(), 5);
    EXPECT_EQ(sent["user_live_config"].object_items().size(), 6u);

    // A null config makes Get fail and leaves the cached 5 untouched.
    m_server.Answer(kLiveGetPath, BackendResponse::Envelope(R"({"user_live_config": null})"));
    EXPECT_FALSE(YqBackend::GetInstance()->GetUserSettingConfig(unused));
    EXPECT_EQ(Cache::GetInstance()->GetInt("YqSettingConfigCache.nQuality"), 5);
}

} // namespace
