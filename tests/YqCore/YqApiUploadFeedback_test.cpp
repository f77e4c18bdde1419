/*
 * Tests the upload and feedback backend calls against a local BackendServer that carries the
 * routes from AddUploadFeedbackRoutes. Each call is tested in two forms: the synchronous YqBackend
 * method, which returns a bool and fills out-parameters, and the asynchronous YqNetworkManager
 * method, which reports through a signal caught by SignalLog. The fixture puts distinct tokens and
 * ids in the Cache and in m_param, so each request body shows where its values came from. The
 * tests check request bodies, return codes, which out-parameters get written, and that temporary
 * credentials and tokens never reach the captured log.
 */
#include "YqBackend.h"
#include "YqNetworkManager.h"

#include "Cache.h"
#include "LogCapture.h"
#include "NetworkTestEnv.h"
#include "SignalLog.h"
#include "YqTextLookup.h"
#include "YqUploadFeedbackRoutes.h"

#include <gtest/gtest.h>

using yqbackend::BackendResponse;
using yqbackend::BackendServer;
using yqtest::SignalLog;

namespace {

// Request paths of the local routes; LastBody and m_server.Answer use them to read what was sent
// and to replace the default answer.
const char *kCosPath = "/_qt_client/_alive/client/uploader_file_auth";
const char *kQuestionNewPath = "/_qt_client/yq.log.common.get_question/1.0.0";
const char *kQuestionPath = "/_qt_client/bcs/v1/log/yq.big_class.common.question";
const char *kFeedbackPath = "/_qt_client/bcs/v1/log/yq.big_class.user.feedback_add";

class UploadFeedbackApi : public ::testing::Test {
protected:
    void SetUp() override {
        yqbackend::AddUploadFeedbackRoutes(m_server);
        Cache *cache = Cache::GetInstance();
        cache->Set("YqLoginCache.strToken", std::string("LOGIN-TOKEN-1"));
        cache->Set("YqRequestParamCache.strAppId", std::string("app-1"));
        cache->Set("YqRequestParamCache.strToken", std::string("PARAM-TOKEN-2"));
        cache->Set("YqRequestParamCache.strAliveId", std::string("alive-3"));
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
        // These values differ from the cached ones, so a body carrying "app-9", "alive-9" and
        // "REQ-TOKEN" shows that the synchronous call used its m_param argument rather than the
        // Cache.
        m_param.strAppId = "app-9";
        m_param.strAliveId = "alive-9";
        m_param.strToken = "REQ-TOKEN";
    }

    // Body of the most recent request recorded for the path.
    std::string LastBody(const char *path) const { return m_server.RequestsFor(path).back().strBody; }
    YqNetworkManager *Manager() { return YqNetworkManager::GetInstance(); }

    // m_env takes m_server by reference and members are built in declaration order, so m_server
    // must stay declared first.
    BackendServer m_server;
    yqtest::NetworkTestEnv m_env{m_server};
    YqBackendModel::YqRequestParam m_param;
};

// The seven out-parameters of GetCosToken, with the caller's values.
struct CosOut {
    // Every member starts at a sentinel that no answer produces, so a test can tell a written
    // member from an untouched one. appId starts at -1.
    std::string region = "r0";
    std::string bucket = "b0";
    int64_t appId = -1;
    std::string secretKey = "k0";
    std::string secretId = "i0";
    std::string sessionToken = "s0";
    std::string groupImgPath = "g0";

    // Passes all seven members by reference to GetCosToken and returns its success flag.
    bool Get() {
        return YqBackend::GetInstance()->GetCosToken(region, bucket, appId, secretKey, secretId, sessionToken,
                                                     groupImgPath);
    }
    // A tuple of references lets one EXPECT_EQ compare all seven members against another CosOut or
    // against expected values.
    auto Tie() const { return std::tie(region, bucket, appId, secretKey, secretId, sessionToken, groupImgPath); }
};

TEST_F(UploadFeedbackApi, CosTokenWritesOnlyStringMembersAndNeedsCredentials) {
    LogCapture capture;
    CosOut full;
    // With the default route answer every member is written, the integer app id included.
    ASSERT_TRUE(full.Get());
    EXPECT_EQ(full.Tie(), std::make_tuple(std::string("ap-shanghai"), std::string("live-1250000000"),
                                          int64_t{1250000000}, std::string("TMP-KEY-test"), std::string("TMP-ID-test"),
                                          std::string("TMP-SESSION-test"), std::string("alive/img/")));
    // The synchronous request sends the app id and token from YqRequestParamCache, not the login
    // token.
    EXPECT_EQ(LastBody(kCosPath), R"({"app_id": "app-1", "token": "PARAM-TOKEN-2"})");
    // The begin and end log lines must appear even though the credentials they relate to must not.
    EXPECT_TRUE(capture.Contains("获取COS令牌信息："));
    EXPECT_TRUE(capture.Contains("获取COS令牌信息结束(状态：true)"));
    // Temporary credentials never reach the log.
    for (const char *secret : {"TMP-KEY-test", "TMP-ID-test", "TMP-SESSION-test", "PARAM-TOKEN-2"}) {
        EXPECT_FALSE(capture.Contains(secret)) << secret;
    }

    // Untouched sentinels to compare against whenever a call fails.
    const CosOut unchanged;
    const std::string credentials = R"("credentials": {"tmpSecretKey": "K", "tmpSecretId": "I", "sessionToken": "S"})";
    struct Case {
        std::string answer;
        bool ok;
        int64_t appId;
        // True when region, bucket and group path were present in the answer and copied. The
        // credential strings are written whenever the call succeeds.
        bool written; // the string members were written
    };
    // The app id string is read as a leading number: "12ab" gives 12, " -5" gives -5 and "ab"
    // gives 0. A JSON number rather than a string leaves appId at -1. A missing credentials
    // object, a data value that is not an object, or a nonzero code makes the call fail and writes
    // nothing, appId included.
    const std::vector<Case> cases = {
        {R"({"code": 0, "data": {"cos_app_id": "1234", "cos_region": "R", "cos_bucket": "B", "group_img_path": "G", )" +
             credentials + "}}",
         true, 1234, true},
        {R"({"code": 0, "data": {"cos_app_id": "12ab", )" + credentials + "}}", true, 12, false},
        {R"({"code": 0, "data": {"cos_app_id": " -5", )" + credentials + "}}", true, -5, false},
        {R"({"code": 0, "data": {"cos_app_id": "ab", )" + credentials + "}}", true, 0, false},
        {R"({"code": 0, "data": {"cos_app_id": 1234, )" + credentials + "}}", true, -1, false},
        {R"({"code": 0, "data": {"cos_region": "r", "cos_app_id": "7"}})", false, -1, false},
        {R"({"code": 0, "data": {"credentials": "none", "cos_region": "r"}})", false, -1, false},
        {R"({"code": 0, "data": 5})", false, -1, false},
        {R"({"code": 40001, "msg": "expired", "data": {}})", false, -1, false},
    };
    for (const Case &c : cases) {
        // Each case replaces the route's answer and starts from fresh sentinels.
        m_server.Answer(kCosPath, BackendResponse::Json(c.answer));
        CosOut out;
        EXPECT_EQ(out.Get(), c.ok) << c.answer;
        EXPECT_EQ(out.appId, c.appId) << c.answer;
        if (!c.ok) {
            EXPECT_EQ(out.Tie(), unchanged.Tie()) << c.answer;
        } else {
            EXPECT_EQ(out.secretKey, "K") << c.answer;
            EXPECT_EQ(out.sessionToken, "S") << c.answer;
            // Without cos_region or group_img_path in the answer, those members keep the caller's
            // values even though the call succeeds.
            EXPECT_EQ(out.region, c.written ? "R" : "r0") << c.answer;
            EXPECT_EQ(out.groupImgPath, c.written ? "G" : "g0") << c.answer;
        }
    }
}

TEST_F(UploadFeedbackApi, AsynchronousCosTokenEchoesItsTextsWithoutLoggingCredentials) {
    // The signal carries the return code, the data object as JSON text, and the two texts passed
    // to GetCosToken.
    SignalLog<int, std::string, std::string, std::string> log(Manager(), &YqNetworkManager::sigGetCosToken);
    LogCapture capture;
    Manager()->GetCosToken("1700000000", "/tmp/a b.png");
    ASSERT_TRUE(log.Wait(1));
    EXPECT_EQ(std::get<0>(log.Last()), 0);
    std::string err;
    const json11::Json data = json11::Json::parse(std::get<1>(log.Last()), err);
    EXPECT_EQ(data["credentials"]["tmpSecretKey"].string_value(), "TMP-KEY-test");
    EXPECT_EQ(std::get<2>(log.Last()), "1700000000");
    EXPECT_EQ(std::get<3>(log.Last()), "/tmp/a b.png");
    // Unlike the synchronous call, the asynchronous request takes its token from YqLoginCache.
    EXPECT_EQ(LastBody(kCosPath), R"({"app_id": "app-1", "token": "LOGIN-TOKEN-1"})");
    for (const char *secret : {"TMP-KEY-test", "TMP-ID-test", "TMP-SESSION-test", "LOGIN-TOKEN-1"}) {
        EXPECT_FALSE(capture.Contains(secret)) << secret;
    }

    // A server code turns into return code 30 with empty data, yet the caller's two texts are
    // still echoed.
    m_server.Answer(kCosPath, BackendResponse::Json(R"({"code": 30001, "msg": "m", "data": {}})"));
    Manager()->GetCosToken("A", "B");
    ASSERT_TRUE(log.Wait(2));
    EXPECT_EQ(log.Last(), std::make_tuple(30, std::string(), std::string("A"), std::string("B")));
}

TEST_F(UploadFeedbackApi, FeedbackCataloguesAreAppendedInOrder) {
    SignalLog<int, std::string> log(Manager(), &YqNetworkManager::sigGetFeedbackQuestionNew);
    // The asynchronous request sends alive id, app id and token from YqRequestParamCache.
    Manager()->GetFeedbackQuestionNew();
    ASSERT_TRUE(log.Wait(1));
    EXPECT_EQ(std::get<0>(log.Last()), 0);
    EXPECT_NE(std::get<1>(log.Last()).find("画面卡顿"), std::string::npos);
    EXPECT_EQ(LastBody(kQuestionNewPath), R"({"alive_id": "alive-3", "app_id": "app-1", "token": "PARAM-TOKEN-2"})");

    m_server.Answer(kQuestionNewPath,
                    BackendResponse::Json(R"({"code": 0, "data": [{"name": "A", "list": ["q1", 2]}, 7]})"));
    // Results are appended to the vector. The pre-existing element stays at index 0, the object in
    // data becomes index 1, and the bare 7 becomes an empty entry at index 2.
    std::vector<YqBackendModel::FeedbackBackendData> out(1); // appended to, never cleared
    ASSERT_TRUE(YqBackend::GetInstance()->GetFeedbackQuestionNew(m_param, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].strName, "A");
    // A non-string list member becomes an empty string instead of being dropped, so list positions
    // are kept.
    EXPECT_EQ(out[1].vecList, (std::vector<std::string>{"q1", ""}));
    EXPECT_TRUE(out[1].vecListEn.empty());
    EXPECT_TRUE(out[1].strNameEn.empty());
    EXPECT_TRUE(out[2].strName.empty() && out[2].vecList.empty());
    EXPECT_EQ(LastBody(kQuestionNewPath), R"({"alive_id": "alive-9", "app_id": "app-9", "token": "REQ-TOKEN"})");

    // A failed request falls back to the default catalogue of the UI texts.
    ASSERT_TRUE(YqTextLookup::GetInstance()->Init());
    m_server.Answer(kQuestionNewPath, BackendResponse::Json(R"({"code": 9, "data": []})"));
    std::vector<YqBackendModel::FeedbackBackendData> defaults;
    // A nonzero code still fills the vector with the single default entry, whose Chinese and
    // English lists have matching lengths, but the call returns false.
    EXPECT_FALSE(YqBackend::GetInstance()->GetFeedbackQuestionNew(m_param, defaults));
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].strNameEn, "Client feedback");
    EXPECT_EQ(defaults[0].vecList.size(), defaults[0].vecListEn.size());
    EXPECT_FALSE(defaults[0].vecList.empty());

    struct Case {
        const char *answer;
        bool ok;
        std::vector<std::string> out;
    };
    // GetFeedbackQuestion reads data.alive: an array is copied with non-strings as "", a non-array
    // gives an empty result that still counts as success, and a nonzero code fails.
    for (const Case &c : {Case{R"({"code": 0, "data": {"alive": ["x", "y"]}})", true, {"x", "y"}},
                          Case{R"({"code": 0, "data": {"alive": "x"}})", true, {}},
                          Case{R"({"code": 0, "data": {"alive": ["x", 3]}})", true, {"x", ""}},
                          Case{R"({"code": 4, "data": {"alive": ["x"]}})", false, {}}}) {
        m_server.Answer(kQuestionPath, BackendResponse::Json(c.answer));
        std::vector<std::string> out;
        EXPECT_EQ(YqBackend::GetInstance()->GetFeedbackQuestion(m_param, out), c.ok) << c.answer;
        EXPECT_EQ(out, c.out) << c.answer;
    }
}

TEST_F(UploadFeedbackApi, FeedbackBodiesFollowTheJsonWriter) {
    SignalLog<int> log(Manager(), &YqNetworkManager::sigSendFeedback);
    struct Case {
        const char *text;
        const char *asyncBody;
        const char *syncBody;
    };
    // SignalLog keeps every emission, so the awaited count grows by one per case.
    size_t n = 0;
    // The body is the text reparsed and dumped by the JSON writer. Empty text becomes "{}", and
    // keys come out sorted with normalised spacing. Unparsable text is sent as "null" by the
    // asynchronous call and as an empty body by the synchronous one, which still returns true.
    for (const Case &c :
         {Case{"", "{}", "{}"}, Case{R"({"b": 1,  "a": "x"})", R"({"a": "x", "b": 1})", R"({"a": "x", "b": 1})"},
          Case{"not json", "null", ""}}) {
        Manager()->SendFeedback(c.text);
        ASSERT_TRUE(log.Wait(++n)) << c.text;
        EXPECT_EQ(LastBody(kFeedbackPath), c.asyncBody) << c.text;
        EXPECT_TRUE(YqBackend::GetInstance()->SendFeedback(m_param, c.text)) << c.text;
        EXPECT_EQ(LastBody(kFeedbackPath), c.syncBody) << c.text;
    }
}

TEST_F(UploadFeedbackApi, FeedbackReportsFailedTransfersAndServerErrors) {
    SignalLog<int> log(Manager(), &YqNetworkManager::sigSendFeedback);
    struct Case {
        BackendResponse answer;
        int ret;
        bool syncOk;
    };
    // Asynchronous codes: 0 for code 0 or no code, 30 for a nonzero server code, 20 for a non-JSON
    // body with status 200, and 10 for an HTTP error status. The synchronous call succeeds only in
    // the first two cases.
    const std::vector<Case> cases = {
        {BackendResponse::Json(R"({"code": 0, "msg": "ok"})"), 0, true},
        {BackendResponse::Json(R"({"msg": "ok"})"), 0, true},
        {BackendResponse::Json(R"({"code": 500, "msg": "failed"})"), 30, false},
        {BackendResponse::Text("<html>ok</html>"), 20, false},
        {BackendResponse::Text("<html>bad gateway</html>", 502), 10, false},
    };
    size_t n = 0;
    for (const Case &c : cases) {
        m_server.Answer(kFeedbackPath, c.answer);
        Manager()->SendFeedback(R"({"content": "x"})");
        ASSERT_TRUE(log.Wait(++n)) << c.answer.strBody;
        EXPECT_EQ(std::get<0>(log.Last()), c.ret) << c.answer.strBody;
        EXPECT_EQ(YqBackend::GetInstance()->SendFeedback(m_param, "{}"), c.syncOk) << c.answer.strBody;
    }

    // Port 1 on this host refuses connections. Both singletons are initialised again so they pick
    // up the new gateway, and the refused transfer is reported as code 1.
    m_env.Set("GatewayHost", "refused.yq.localhost:1");
    YqNetworkManager::GetInstance()->Init();
    YqBackend::GetInstance()->Init();
    Manager()->SendFeedback("{}");
    ASSERT_TRUE(log.Wait(++n));
    EXPECT_EQ(std::get<0>(log.Last()), 1);
    EXPECT_FALSE(YqBackend::GetInstance()->SendFeedback(m_param, "{}"));
}

} // namespace
