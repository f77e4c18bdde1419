#include "CosTestFixture.h"
#include "YqUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The library loads before anyone logs in: this program starts with no user
// id, as the client does.
class CosBeforeLogin : public yqtest::CosTestFixture {
protected:
    void SetUp() override {
        CosTestFixture::SetUp();
        Cache::GetInstance()->Set("YqLoginCache.nLumoUserId", 0);
    }
    static std::string CacheFolder() {
        std::string cache;
        YqUtils::GetSystemCacheFolderAddress(cache);
        return cache;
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

} // namespace
