#include "CosTestFixture.h"
#include "TxCosImpl.h"
#include "YqUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

const char *kAuthPath = "/_qt_client/_alive/client/uploader_file_auth";

std::string CacheFolder() {
    std::string cache;
    YqUtils::GetSystemCacheFolderAddress(cache);
    return cache;
}

// The library loads before anyone logs in: this program starts with no user
// id, as the client does.
class CosBeforeLogin : public yqtest::CosTestFixture {
protected:
    void SetUp() override {
        CosTestFixture::SetUp();
        Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 0);
    }
};

TEST_F(CosBeforeLogin, NothingGoesBeforeLoginAndKeptResultsFollowTheUser) {
    const std::string path = WriteFile("early.png", Bytes(100));
    // A result kept for later must go to the user's own file.
    YqCos::GetInstance()->SetResultCallback(Source(), nullptr);
    Collector<yqtest::CosResult> other;
    YqCos::GetInstance()->SetResultCallback(Source(9), [&](const YqCosUploadFileInfo &i, const YqCosErrorInfo &e) {
        other.Add({i, e});
    });

    YqCos::GetInstance()->Upload(Config().c_str(), true, Source(9), "early", path.c_str());
    ASSERT_EQ(other.Size(), 1u);
    EXPECT_FALSE(other.Items().front().error.is_succ);
    EXPECT_TRUE(m_store.Requests().empty());
    std::list<YqCosUploadFileInfo> running;
    EXPECT_FALSE(YqCos::GetInstance()->GetUploadingTask(Source(9), running));
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/0"));

    // Login: a file of an earlier session is read at the first call.
    std::filesystem::create_directories(CacheFolder() + "/4242");
    std::ofstream(CacheFolder() + "/4242/CosUninformFile.json")
        << R"({"data": [{"source": 7, "file_info_list": [{"file_flag": "old", "file_name": "o.png",
              "file_size": "9", "remote_url": "https://x/o.png"}]}]})";
    Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", kUserId);
    YqCos::GetInstance()->Upload(Config().c_str(), true, Source(), "new", path.c_str());
    ASSERT_EQ(m_store.Keys().size(), 1u);
    EXPECT_EQ(m_store.Keys().front().rfind(kKeyPrefix, 0), 0u);

    std::vector<YqCosUninformFileInfo> files;
    ASSERT_TRUE(YqCos::GetInstance()->GetUninformFile(Source(), files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].file_flag, "old");
    EXPECT_EQ(files[1].file_flag, "new");
    EXPECT_EQ(files[1].file_name, "early.png");
    EXPECT_EQ(files[1].file_size, 100u);
    EXPECT_EQ(files[1].remote_url.rfind(UrlPrefix(), 0), 0u);
    EXPECT_FALSE(YqCos::GetInstance()->GetUninformFile(Source(), files));
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/0"));
}

// While it lives, every upload waits as it begins, after it made its client
// and before its first request, until Open (or a minute, so that a failing
// test still ends).
class HeldUploadStart {
public:
    HeldUploadStart() {
        TxCosImpl::SetStartHookForTest([this] { Hold(); });
    }
    ~HeldUploadStart() { TxCosImpl::SetStartHookForTest(nullptr); }
    HeldUploadStart(const HeldUploadStart &) = delete;
    HeldUploadStart &operator=(const HeldUploadStart &) = delete;

    bool WaitHeld(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_bHeld; });
    }

    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }

private:
    void Hold() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bHeld = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_bOpen; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bOpen = false;
};

// One user starts an upload and another logs in before the store has
// answered: the upload stays its starter's, to list, to cancel, to keep and
// for its object's key.
class CosUserSwitch : public yqtest::CosTestFixture {
protected:
    static constexpr int kOtherUserId = 4343;

    static void LogIn(int user) { Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", user); }
    static std::string FileOf(int user) {
        return CacheFolder() + "/" + std::to_string(user) + "/" + "CosUninformFile.json";
    }
    static std::vector<std::string> Flags(const std::vector<YqCosUninformFileInfo> &files) {
        std::vector<std::string> flags;
        for (const auto &file : files) {
            flags.push_back(file.file_flag);
        }
        return flags;
    }
};

TEST_F(CosUserSwitch, AnUploadEndingAfterAnotherLoginStaysWithItsStarter) {
    // Both users have a result kept from an earlier session.
    for (const auto &[user, flag] : {std::make_pair(kUserId, "a-old"), std::make_pair(kOtherUserId, "b-old")}) {
        std::filesystem::create_directories(CacheFolder() + "/" + std::to_string(user));
        std::ofstream(FileOf(user)) << R"({"data": [{"source": 7, "file_info_list": [{"file_flag": ")" << flag
                                    << R"(", "file_size": "1"}]}]})";
    }
    YqCos *cos = YqCos::GetInstance();
    cos->SetResultCallback(Source(), nullptr); // results of this source are kept for later
    const std::string path = WriteFile("a.png", Bytes(5000));

    m_store.HoldPart(1);
    std::thread uploader([&] { cos->Upload(Config().c_str(), true, Source(), "a-upload", path.c_str()); });
    const bool held = m_store.WaitHeld(std::chrono::seconds(60));
    EXPECT_TRUE(held);
    if (held) {
        EXPECT_EQ(Running().size(), 1u);
        LogIn(kOtherUserId);
        std::list<YqCosUploadFileInfo> running;
        EXPECT_FALSE(cos->GetUploadingTask(Source(), running)) << running.size();
        EXPECT_FALSE(cos->DeleteObject(Source(), "a-upload"));
    }
    m_store.OpenGate();
    uploader.join();
    ASSERT_EQ(m_store.Keys().size(), 1u) << "the upload was not cancelled";
    EXPECT_EQ(m_store.Keys().front().rfind(kKeyPrefix, 0), 0u);

    // The logged-in user's records stay theirs alone, in memory and on disk.
    std::vector<YqCosUninformFileInfo> files;
    ASSERT_TRUE(cos->GetUninformFile(Source(), files));
    EXPECT_EQ(Flags(files), std::vector<std::string>{"b-old"});
    EXPECT_EQ(ReadFile(FileOf(kOtherUserId)), R"({"data": []})");
    EXPECT_NE(ReadFile(FileOf(kUserId)).find(R"("file_flag": "a-upload")"), std::string::npos)
        << ReadFile(FileOf(kUserId));

    // The starter finds it at their next login, and their running task ended.
    LogIn(kUserId);
    ASSERT_TRUE(cos->GetUninformFile(Source(), files));
    ASSERT_EQ(Flags(files), (std::vector<std::string>{"a-old", "a-upload"}));
    EXPECT_EQ(files[1].file_name, "a.png");
    EXPECT_EQ(files[1].file_size, 5000u);
    EXPECT_EQ(files[1].remote_url.rfind(UrlPrefix(), 0), 0u) << files[1].remote_url;
    EXPECT_EQ(ReadFile(FileOf(kUserId)), R"({"data": []})");
    std::list<YqCosUploadFileInfo> running;
    ASSERT_TRUE(cos->GetUploadingTask(Source(), running));
    EXPECT_TRUE(running.empty());
}

TEST_F(CosUserSwitch, ARefreshForAnotherLoginAsAnUploadStartsLeavesItsKeyToTheStarter) {
    // The refresh brings the store's own credentials: only the user differs.
    m_server.Answer(kAuthPath, yqbackend::BackendResponse::Envelope(R"({
        "cos_region": "ap-shanghai", "cos_bucket": "live", "cos_app_id": "1250000000",
        "group_img_path": "/alive/img/",
        "credentials": {"tmpSecretId": "TMP-ID-test", "tmpSecretKey": "TMP-KEY-test",
                        "sessionToken": "TMP-SESSION-test"}})"));
    YqCos *cos = YqCos::GetInstance();
    cos->SetResultCallback(Source(), nullptr); // results of this source are kept for later
    const std::string path = WriteFile("a.png", Bytes(5000));
    std::vector<YqCosUninformFileInfo> files;
    for (const bool multipart : {false, true}) {
        SCOPED_TRACE(multipart ? "in parts" : "in one request");
        LogIn(kUserId);
        cos->GetUninformFile(Source(), files); // the starter's earlier records go
        m_store.Clear();
        {
            HeldUploadStart start;
            std::thread uploader([&] { cos->Upload(Config().c_str(), multipart, Source(), "a-upload", path.c_str()); });
            const bool held = start.WaitHeld(std::chrono::seconds(60));
            EXPECT_TRUE(held);
            if (held) {
                LogIn(kOtherUserId);
                EXPECT_TRUE(cos->UpdateCosConfig(true));
            }
            start.Open();
            uploader.join();
        }
        const std::vector<std::string> keys = m_store.Keys();
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys.front().rfind(kKeyPrefix, 0), 0u) << keys.front();

        // The starter's records hold it, under the starter's address.
        LogIn(kUserId);
        ASSERT_TRUE(cos->GetUninformFile(Source(), files));
        ASSERT_EQ(Flags(files), std::vector<std::string>{"a-upload"});
        EXPECT_EQ(files.front().remote_url.rfind(UrlPrefix(), 0), 0u) << files.front().remote_url;
        EXPECT_EQ(KeyOf(files.front().remote_url), keys.front());
    }
}

} // namespace
