/*
 * Tests how the COS singleton takes configuration: CheckCosConfig merges JSON into the current
 * config, UpdateCosConfig asks the backend only when forced or stale, and TxCosImpl derives file
 * extensions, object keys and key and URL prefixes. The fixture gives the singleton a clock that
 * reads m_now, so each test moves time by adding seconds to m_now. The loopback backend answers
 * kAuthPath with the store's own credentials, so a refreshed config can serve a real upload.
 */
#include "CosTestFixture.h"
#include "TxCosImpl.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

const char *kAuthPath = "/_qt_client/_alive/client/uploader_file_auth";

class CosConfigTest : public yqtest::CosTestFixture {
protected:
    void SetUp() override {
        CosTestFixture::SetUp();
        // Without this reset, the last refresh time of an earlier test would make this test's
        // first refresh look fresh and send no request.
        YqCos::GetInstance()->ResetRefreshForTest();
        // The lambda captures this, but the singleton outlives the fixture, so TearDown must clear
        // the clock before the fixture object goes away.
        YqCos::GetInstance()->SetClockForTest([this] { return m_now; });
    }
    void TearDown() override {
        YqCos::GetInstance()->SetClockForTest(nullptr);
        CosTestFixture::TearDown();
    }

    // A backend answer with the loopback store's credentials.
    void AnswerWithStoreCredentials() {
        m_server.Answer(kAuthPath, yqbackend::BackendResponse::Envelope(R"({
            "cos_region": "ap-shanghai", "cos_bucket": "live", "cos_app_id": "1250000000",
            "group_img_path": "/alive/img/",
            "credentials": {"tmpSecretId": "TMP-ID-test", "tmpSecretKey": "TMP-KEY-test",
                            "sessionToken": "TMP-SESSION-test"}})"));
    }

    // Starting clock value in seconds. Tests only add to it, so only the differences between
    // readings matter.
    int64_t m_now = 1800000000;
};

TEST_F(CosConfigTest, CheckCosConfigTakesStringsOnlyAndNeedsCredentials) {
    struct Case {
        const char *name;
        const char *json;
        bool accepted;
        const char *bucket;
        int64_t appId;
        const char *secretKey;
        const char *group;
    };
    // Each case is measured against the base config loaded first: bucket "base", app id 77, key
    // "base-key", group "/base/". A rejected case leaves all four as they were. An accepted case
    // overwrites only the fields given as strings. The app id text is read past leading space and
    // a sign up to the first non-digit: "0012" gives 12, " -5x" gives -5 and "abc" gives 0.
    const Case cases[] = {
        {"text is no object", R"("x")", false, "base", 77, "base-key", "/base/"},
        {"null", "null", false, "base", 77, "base-key", "/base/"},
        {"array has no credentials", "[1, 2]", false, "base", 77, "base-key", "/base/"},
        {"credentials not an object: nothing stored", R"({"cos_bucket": "new", "credentials": []})", false, "base", 77,
         "base-key", "/base/"},
        {"no bucket keeps the earlier one", R"({"credentials": {"tmpSecretKey": "k2"}})", true, "base", 77, "k2",
         "/base/"},
        {"non-string values are skipped",
         R"({"cos_bucket": 5, "cos_app_id": 12, "group_img_path": null, "credentials": {"tmpSecretKey": 1}})", true,
         "base", 77, "base-key", "/base/"},
        {"app id with leading zeros", R"({"cos_app_id": "0012", "credentials": {}})", true, "base", 12, "base-key",
         "/base/"},
        {"app id not a number", R"({"cos_app_id": "abc", "credentials": {}})", true, "base", 0, "base-key", "/base/"},
        {"app id with sign, space and tail", R"({"cos_app_id": " -5x", "credentials": {}})", true, "base", -5,
         "base-key", "/base/"},
        {"everything", R"({"requestId": 1, "cos_bucket": "b2", "cos_app_id": "9", "group_img_path": "",
                           "credentials": {"tmpSecretKey": "k3"}})",
         true, "b2", 9, "k3", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        json11::Json base = json11::Json::parse(R"({"cos_bucket": "base", "cos_app_id": "77",
            "group_img_path": "/base/", "credentials": {"tmpSecretKey": "base-key"}})",
                                                err);
        // Reloading the base on each pass keeps one case's values from leaking into the next.
        ASSERT_TRUE(YqCos::GetInstance()->CheckCosConfig(base));
        json11::Json json = json11::Json::parse(c.json, err);
        EXPECT_EQ(YqCos::GetInstance()->CheckCosConfig(json), c.accepted);
        const YqCosConfig config = YqCos::GetInstance()->CurrentConfig();
        EXPECT_EQ(config.strBucket, c.bucket);
        EXPECT_EQ(config.nAppId, c.appId);
        EXPECT_EQ(config.strTmpSecretKey, c.secretKey);
        EXPECT_EQ(YqCos::GetInstance()->CurrentGroupImgPath(), c.group);
    }
}

TEST_F(CosConfigTest, RefreshAsksTheBackendOnlyWhenForcedOrStale) {
    AnswerWithStoreCredentials();
    YqCos *cos = YqCos::GetInstance();
    const auto asked = [this] { return m_server.CountFor(kAuthPath); };
    struct Step {
        const char *name;
        int64_t advance; // seconds added to the clock first
        bool force;
        size_t requests; // total asked so far
    };
    // The window is 1800 seconds, with t0 as the start. Forced at t0 resets the last refresh time.
    // At t0+1800 the config is still fresh, but at t0+1801 it asks (3). Going back to t0+1791,
    // before that last refresh, also counts as stale (4). Then t0+1796 is within 1800 of t0+1791
    // and stays fresh.
    const Step steps[] = {
        {"first refresh", 0, false, 1},     {"forced", 0, true, 2},
        {"fresh right after", 0, false, 2}, {"at the end of the 30-minute window", 1800, false, 2},
        {"past the window", 1, false, 3},   {"clock gone back", -10, false, 4},
        {"fresh again", 5, false, 4},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        m_now += step.advance;
        EXPECT_TRUE(cos->UpdateCosConfig(step.force));
        EXPECT_EQ(asked(), step.requests);
    }
    EXPECT_EQ(cos->CurrentConfig().strTmpSecretId, "TMP-ID-test");
    EXPECT_EQ(cos->CurrentConfig().nAppId, 1250000000);
}

// A backend answer with code 500 fails the forced refresh, yet the config and the time of the good
// refresh at t0 stay. Only the first refresh and the failed one reach the server.
TEST_F(CosConfigTest, FailedRefreshChangesNothing) {
    AnswerWithStoreCredentials();
    YqCos *cos = YqCos::GetInstance();
    ASSERT_TRUE(cos->UpdateCosConfig(true));
    m_server.Answer(kAuthPath, yqbackend::BackendResponse::Json(R"({"code": 500, "msg": "no", "data": {}})"));
    EXPECT_FALSE(cos->UpdateCosConfig(true));
    EXPECT_EQ(cos->CurrentConfig().strTmpSecretKey, "TMP-KEY-test");
    // The last good refresh still counts: inside the window nothing is asked.
    m_now += 60;
    EXPECT_TRUE(cos->UpdateCosConfig(false));
    EXPECT_EQ(m_server.CountFor(kAuthPath), 2u);
}

TEST_F(CosConfigTest, RefreshedCredentialsServeTheNextUpload) {
    AnswerWithStoreCredentials();
    ASSERT_TRUE(YqCos::GetInstance()->UpdateCosConfig(true));
    // A configuration with an empty credentials object keeps what the
    // refresh brought.
    const std::string path = WriteFile("after-refresh.jpg", Bytes(3000));
    // Succeeds only because an empty credentials object merges without clearing the key, id and
    // token the refresh stored.
    YqCos::GetInstance()->Upload(R"({"credentials": {}})", false, Source(), "r", path.c_str());
    ASSERT_EQ(m_results.Size(), 1u);
    EXPECT_TRUE(m_results.Items().front().error.is_succ) << m_results.Items().front().error.debug;
}

// The extension is taken after the last '/' or '\', from its last dot. It must be 1 to 16 ASCII
// letters or digits with case kept; otherwise it is empty. A dot in a folder name, a trailing dot,
// '-', '%', non-ASCII text or 17 characters all give "".
TEST(CosKeys, ExtensionComesFromTheFileNameOnly) {
    const std::pair<const char *, const char *> cases[] = {
        {"/tmp/pics/a.png", ".png"},
        {"D:\\pics\\a.png", ".png"},
        {"/tmp/my.dir/file", ""},
        {"C:\\my.dir\\file", ""},
        {"/tmp/a.tar.gz", ".gz"},
        {"/tmp/a.PNG", ".PNG"},
        {"/tmp/trailing.", ""},
        {"/tmp/a.1234567890123456", ".1234567890123456"},
        {"/tmp/a.12345678901234567", ""},
        {"/tmp/a.p-g", ""},
        {"/tmp/a.p%2Fg", ""},
        {"/tmp/a.图片", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TxCosImpl::Extension(c.first), c.second) << c.first;
    }
    const std::string key = TxCosImpl::MakeObjectKey("/x/y.mp4");
    // The key is a UUID-shaped text with version digit 4 and variant digit 'a', followed by ten
    // decimal digits and the extension.
    EXPECT_TRUE(std::regex_match(
        key, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-a[0-9a-f]{3}-[0-9a-f]{12}[0-9]{10}\\.mp4")))
        << key;
}

TEST_F(CosConfigTest, KeyAndUrlPrefixes) {
    struct Case {
        const char *group;
        const char *userId;
        const char *keyPrefix;
    };
    const Case cases[] = {
        {"/abc/", "123", "abc/file/123/"},
        {"abc/", "123", "abc/file/123/"},
        {"", "123", "file/123/"},
        {"/", "9", "file/9/"},
    };
    YqCosConfig config;
    config.strBucket = "bk";
    config.nAppId = 125;
    config.strRegion = "ap-x";
    for (const Case &c : cases) {
        TxCosImpl transfer;
        transfer.Init(config, c.userId, c.group);
        EXPECT_EQ(transfer.KeyPrefix(), c.keyPrefix) << c.group;
        EXPECT_EQ(transfer.UrlPrefix(), std::string("https://bk-125.cos.ap-x.yq.localhost/") + c.keyPrefix);
    }
}

} // namespace
