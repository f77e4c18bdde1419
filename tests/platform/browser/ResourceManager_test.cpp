// The resource manager's directory providers, asked the way the engine asks
// a resource-request handler: prefix match, ascending order, bytes and MIME
// type, 404 for what a provider takes but cannot serve.
#include "cef_resource_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Tests directory providers of CefResourceManager by driving a request through the same two calls
// the engine makes: OnBeforeResourceLoad, then GetResourceHandler, whose handler is opened, asked
// for headers and read to the end. Ask packs that exchange into an Answer holding status, MIME
// type, length and body, or leaves handled false when no handler comes back. The fixture builds
// two folders holding a file with the same name and a file beside them, so each test can tell
// which provider answered and whether a path escapes its folder. TearDown removes the whole
// temporary tree.
struct Answer {
    bool handled = false;
    int status = 0;
    std::string mime;
    int64_t length = 0;
    std::string body;
};

// The load step must return RV_CONTINUE; a null handler means no provider took the URL, and Answer
// keeps its defaults.
Answer Ask(const CefRefPtr<CefResourceManager> &manager, const std::string &url) {
    Answer answer;
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(CefString(url));
    EXPECT_EQ(RV_CONTINUE, manager->OnBeforeResourceLoad(nullptr, nullptr, request, nullptr));
    const CefRefPtr<CefResourceHandler> handler = manager->GetResourceHandler(nullptr, nullptr, request);
    if (!handler) {
        return answer;
    }
    answer.handled = true;
    bool handleNow = false;
    // Open must answer at once, because the reads below assume the response is ready without a
    // callback.
    EXPECT_TRUE(handler->Open(request, handleNow, nullptr));
    EXPECT_TRUE(handleNow);
    CefRefPtr<CefResponse> response = CefResponse::Create();
    CefString redirect;
    handler->GetResponseHeaders(response, answer.length, redirect);
    answer.status = response->GetStatus();
    answer.mime = response->GetMimeType().ToString();
    // With 3-byte reads, "first" takes a read of 3 and then one of 2, and a read of 0 or a false
    // return ends the loop.
    char buffer[3]; // small reads cross the file's end
    int read = 0;
    while (handler->Read(buffer, sizeof buffer, read, nullptr) && read > 0) {
        answer.body.append(buffer, static_cast<size_t>(read));
    }
    return answer;
}

class ResourceManager : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the string then names the created folder.
        std::string pattern = (fs::temp_directory_path() / "resmgr-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_tmp = pattern;
        Write(m_tmp / "first" / "both.html", "first");
        Write(m_tmp / "second" / "both.html", "second");
        Write(m_tmp / "second" / "only.js", "var x = 1;");
        // This file sits above both provider folders, so only a path that escapes a folder could
        // reach it.
        Write(m_tmp / "secret.txt", "secret");
    }
    void TearDown() override { fs::remove_all(m_tmp); }

    static void Write(const fs::path &path, const std::string &text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path m_tmp;
};

} // namespace

TEST_F(ResourceManager, ProvidersInAscendingOrder) {
    CefRefPtr<CefResourceManager> manager = new CefResourceManager();
    // Added out of order: the lower order is tried first.
    manager->AddDirectoryProvider("https://h5.yq.localhost/app/", (m_tmp / "second").string(), 2, "");
    // This prefix has no trailing slash yet still matches "/app/both.html", and order 1 wins over
    // order 2 although it was added second.
    manager->AddDirectoryProvider("https://h5.yq.localhost/app", (m_tmp / "first").string(), 1, "");

    Answer both = Ask(manager, "https://h5.yq.localhost/app/both.html");
    EXPECT_EQ(200, both.status);
    EXPECT_EQ("first", both.body);
    EXPECT_EQ("text/html", both.mime);
    EXPECT_EQ(5, both.length);

    // The query string does not take part in finding the file.
    Answer only = Ask(manager, "https://h5.yq.localhost/app/only.js?v=2");
    EXPECT_EQ(200, only.status);
    EXPECT_EQ("var x = 1;", only.body);
    EXPECT_EQ("application/javascript", only.mime);

    // The prefix matches but no folder has the file, so the request is still handled and answered
    // with 404 and no bytes.
    Answer missing = Ask(manager, "https://h5.yq.localhost/app/missing.css");
    EXPECT_TRUE(missing.handled);
    EXPECT_EQ(404, missing.status);
    EXPECT_EQ("", missing.body);

    // The encoded ".." must not lead out of the folder to secret.txt.
    Answer traversal = Ask(manager, "https://h5.yq.localhost/app/%2e%2e/secret.txt");
    EXPECT_EQ(404, traversal.status);
    EXPECT_EQ("", traversal.body);

    // A different path or a different host matches no prefix, so no handler is returned.
    EXPECT_FALSE(Ask(manager, "https://h5.yq.localhost/other/both.html").handled);
    EXPECT_FALSE(Ask(manager, "https://127.0.0.1/app/both.html").handled);
}

TEST_F(ResourceManager, EqualOrdersKeepTheOrderOfAddingAndProvidersGoByIdentifier) {
    CefRefPtr<CefResourceManager> manager = new CefResourceManager();
    manager->AddDirectoryProvider("https://h5.yq.localhost/", (m_tmp / "second").string(), 0, "b");
    manager->AddDirectoryProvider("https://h5.yq.localhost/", (m_tmp / "first").string(), 0, "a");
    // With equal orders the provider added first, "b" with the second folder, answers.
    EXPECT_EQ("second", Ask(manager, "https://h5.yq.localhost/both.html").body);
    manager->RemoveProviders("b");
    EXPECT_EQ("first", Ask(manager, "https://h5.yq.localhost/both.html").body);
    manager->RemoveAllProviders();
    EXPECT_FALSE(Ask(manager, "https://h5.yq.localhost/both.html").handled);
    // Empty prefix or folder: no provider.
    manager->AddDirectoryProvider("", (m_tmp / "first").string(), 0, "");
    manager->AddDirectoryProvider("https://h5.yq.localhost/", "", 0, "");
    EXPECT_FALSE(Ask(manager, "https://h5.yq.localhost/both.html").handled);
}
