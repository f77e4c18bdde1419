#pragma once

// Shared set-up of the upload tests: the local backend with its credential
// route, the loopback store on HTTPS addressed as a virtual host (one CA
// bundle trusting both), a logged-in user, and collectors behind the
// callbacks of one upload source.

#include "ApiTest.h"
#include "Collector.h"
#include "CosTestStore.h"
#include "TempDir.h"
#include "YqCos.h"
#include "YqUploadFeedbackRoutes.h"

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace yqtest {

struct CosResult {
    YqCosUploadFileInfo info;
    YqCosErrorInfo error;
};

class CosTestFixture : public ApiTest {
protected:
    CosTestFixture() : ApiTest(ApiIdentity::Stage()) {}

    static constexpr int kUserId = 4242;
    static constexpr const char *kKeyPrefix = "alive/img/file/4242/";

    static YqCosUploadSource Source(int value = 7) { return YqCosUploadSource(value); }

    void SetUp() override {
        ApiTest::SetUp();
        yqbackend::AddUploadFeedbackRoutes(m_server);
        Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", kUserId);
        const std::string bundle = (m_files.path() / "ca-bundle.pem").string();
        std::ofstream(bundle) << ReadFile(m_server.CaFile()) << ReadFile(m_store.CaFile());
        m_env.Set("CaBundle", bundle);
        m_env.Set("CosEndpoint", m_store.HttpsEndpoint());
        m_env.Set("CosDomain", m_store.GetOptions().strDomain);
        m_env.SetInt("CosPathStyle", 0);
        YqCos *cos = YqCos::GetInstance();
        cos->SetResultCallback(Source(), [this](const YqCosUploadFileInfo &info, const YqCosErrorInfo &error) {
            m_results.Add({info, error});
        });
        cos->SetProgressCallback(Source(), [this](const YqCosUploadFileInfo &info) { m_progress.Add(info); });
    }

    void TearDown() override {
        YqCos::GetInstance()->SetResultCallback(Source(), nullptr);
        YqCos::GetInstance()->SetProgressCallback(Source(), nullptr);
        // Log out while this test's folder lives: the library's first call
        // after a logout puts the user's records back into that folder (it
        // goes with the test) and lets them go, so the next test's login
        // reads its own folder and nothing is written into a removed one.
        Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 0);
        std::vector<YqCosUninformFileInfo> none;
        YqCos::GetInstance()->GetUninformFile(Source(), none);
        ApiTest::TearDown();
    }

    // The backend's credential answer, for the given credentials.
    static std::string Config(const std::string &secretId = "TMP-ID-test",
                              const std::string &secretKey = "TMP-KEY-test",
                              const std::string &token = "TMP-SESSION-test", const std::string &bucket = "live") {
        return R"({"requestId": "r-1", "cos_region": "ap-shanghai", "cos_bucket": ")" + bucket +
               R"(", "cos_app_id": "1250000000", "group_img_path": "/alive/img/", "credentials": {"tmpSecretId": ")" +
               secretId + R"(", "tmpSecretKey": ")" + secretKey + R"(", "sessionToken": ")" + token + R"("}})";
    }

    static std::string ReadFile(const std::string &path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    // size bytes of a repeating pattern; with zeroRuns, every other 4 KiB block
    // is zero bytes.
    static std::string Bytes(size_t size, bool zeroRuns = false) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            const bool zero = zeroRuns && (i / 4096) % 2 == 1;
            bytes[i] = zero ? '\0' : static_cast<char>('a' + (i * 7 + i / 251) % 26);
        }
        return bytes;
    }

    std::string WriteFile(const std::string &name, const std::string &bytes) {
        const std::string path = (m_files.path() / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The object key of an uploaded file, from its URL's name.
    static std::string KeyOf(const std::string &remoteUrl) {
        return kKeyPrefix + remoteUrl.substr(remoteUrl.rfind('/') + 1);
    }

    std::string UrlPrefix() const {
        return "https://live-1250000000.cos.ap-shanghai." + m_store.GetOptions().strDomain + "/" + kKeyPrefix;
    }

    std::list<YqCosUploadFileInfo> Running(int source = 7) {
        std::list<YqCosUploadFileInfo> running;
        YqCos::GetInstance()->GetUploadingTask(Source(source), running);
        return running;
    }

    TempDir m_files;
    costest::CosTestStore m_store;
    Collector<CosResult> m_results;
    Collector<YqCosUploadFileInfo> m_progress;
};

} // namespace yqtest
