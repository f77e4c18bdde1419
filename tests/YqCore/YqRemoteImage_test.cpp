// Backend-named images: only http(s) addresses are fetched, over TLS with a
// size cap, into the cache folder under the address's SHA-256.
#include "YqRemoteImage.h"

#include "BackendServer.h"
#include "TempDir.h"
#include "YqAssetRoutes.h"
#include "YqBusinessManager.h"
#include "YqHttp.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

using yqbackend::BackendResponse;
using yqbackend::BackendServer;

namespace {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class YqRemoteImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        curl_global_init(CURL_GLOBAL_ALL);
        YqHttp::SetDefaultCaInfo(m_server.CaFile());
        yqbackend::AddPngRoute(m_server, "/bg/red.png", 4, 2, 255, 0, 0);
    }
    void TearDown() override { YqHttp::SetDefaultCaInfo(""); }

    std::string Url(const std::string &path) const {
        return "https://" + m_server.HttpsHost("assets.yq.localhost") + path;
    }

    // Downloads off the calling thread, as the OBS queue does.
    static bool DownloadOffThread(const std::string &url, std::string &path) {
        return std::async(std::launch::async, [&] { return YqRemoteImage::Download(url, path); }).get();
    }

    ScopedConfigHome m_home;
    BackendServer m_server;
};

TEST(YqRemoteImage, OnlyHttpAddressesWithoutDotDotAreAccepted) {
    const std::pair<const char *, bool> cases[] = {
        {"https://h5.yq.localhost/bg/a.png", true},
        {"HTTP://h5.yq.localhost:8080/a.png?x=1", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"../x.png", false},
        {"rtmp://live.localhost/app/stream", false},
        {"https://h5.yq.localhost/a/../../etc/passwd", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://h5.yq.localhost/a b.png", false},
        {"/dev/video0", false},
        {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.second, YqRemoteImage::IsAcceptedUrl(c.first)) << c.first;
        EXPECT_EQ(c.second, !YqRemoteImage::CachePath(c.first).empty()) << c.first;
    }
}

TEST_F(YqRemoteImageTest, DownloadKeepsTheBodyUnderTheAddressHash) {
    const std::string url = Url("/bg/red.png");
    std::string path;
    ASSERT_TRUE(DownloadOffThread(url, path));
    EXPECT_EQ(YqRemoteImage::CachePath(url), path);
    EXPECT_EQ(yqbackend::SolidPng(4, 2, 255, 0, 0), ReadFile(path));
    // The name is the hash: two addresses never share a copy, and nothing of
    // the address reaches the file name.
    EXPECT_EQ(std::string::npos, path.find("red.png"));
    EXPECT_NE(YqRemoteImage::CachePath(url), YqRemoteImage::CachePath(url + "?v=2"));
    std::string found;
    EXPECT_TRUE(YqRemoteImage::FindCached(url, found));
    EXPECT_EQ(path, found);
}

TEST_F(YqRemoteImageTest, FailedFetchesLeaveNoCopy) {
    m_server.Answer("/missing.png", BackendResponse::Text("gone", 404));
    BackendResponse huge;
    huge.strBody.assign(size_t(YqRemoteImage::kMaxBytes) + 4096, 'x');
    huge.strContentType = "image/png";
    m_server.Answer("/huge.png", huge);
    for (const char *pathPart : {"/missing.png", "/huge.png"}) {
        const std::string url = Url(pathPart);
        std::string path;
        EXPECT_FALSE(DownloadOffThread(url, path)) << pathPart;
        EXPECT_TRUE(path.empty());
        std::string found;
        EXPECT_FALSE(YqRemoteImage::FindCached(url, found)) << pathPart;
        // No part file is left in the cache folder either.
        const auto folder = std::filesystem::path(YqRemoteImage::CachePath(url)).parent_path();
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            EXPECT_EQ(std::string::npos, entry.path().string().find(".part")) << entry.path();
        }
    }
    // Refused values never reach the network.
    m_server.ClearRequests();
    for (const char *value : {"file:///etc/passwd", "/etc/passwd", "../x.png"}) {
        std::string path;
        EXPECT_FALSE(DownloadOffThread(value, path)) << value;
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(YqRemoteImageTest, NeverDownloadsOnTheQtMainThread) {
    static int argc = 1;
    static char name[] = "yqtest";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        static QCoreApplication app(argc, argv);
    }
    ASSERT_EQ(QCoreApplication::instance()->thread(), QThread::currentThread());
    std::string path;
    EXPECT_FALSE(YqRemoteImage::Download(Url("/bg/red.png"), path));
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(YqRemoteImageTest, ResolveQueuesAMissingCopyAndAnswersACachedOneAtOnce) {
    YqBusinessManager::GetInstance()->Init();
    const std::string url = Url("/bg/red.png");
    std::mutex mutex;
    std::condition_variable done;
    bool called = false;
    bool ok = false;
    std::string applied;
    std::string path;
    ASSERT_EQ(YqRemoteImage::PENDING, YqRemoteImage::Resolve(url, path, [&](bool success, const std::string &copy) {
                  std::lock_guard<std::mutex> lock(mutex);
                  called = true;
                  ok = success;
                  applied = copy;
                  done.notify_all();
              }));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return called; }));
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(YqRemoteImage::CachePath(url), applied);
    EXPECT_EQ(YqRemoteImage::READY, YqRemoteImage::Resolve(url, path, nullptr));
    EXPECT_EQ(applied, path);
    EXPECT_EQ(1u, m_server.CountFor("/bg/red.png"));
    EXPECT_EQ(YqRemoteImage::REFUSED, YqRemoteImage::Resolve("file:///etc/passwd", path, nullptr));
    YqBusinessManager::ReleaseInstance();
}

} // namespace
