// The browser end of the page bridge against a recording browser: native
// function names, and which frames an event reaches, with what message.
#include "CefJSBridge.h"
#include "StderrCapture.h"
#include "TempDir.h"
#include "YqCefValueConvert.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

struct SentMessage {
    int64_t frameId;
    cef_process_id_t target;
    CefRefPtr<CefProcessMessage> message;
};

class RecordingFrame : public CefFrame {
public:
    RecordingFrame(int64_t id, std::string url, std::vector<SentMessage> &sent)
        : m_id(id), m_url(std::move(url)), m_sent(sent) {}

    bool IsValid() override { return valid; }
    bool IsMain() override { return m_id == 1; }
    bool IsFocused() override { return false; }
    CefString GetName() override { return CefString(); }
    int64_t GetIdentifier() override { return m_id; }
    CefRefPtr<CefFrame> GetParent() override { return nullptr; }
    CefString GetURL() override { return CefString(m_url); }
    CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
    void LoadURL(const CefString &) override {}
    void ExecuteJavaScript(const CefString &, const CefString &, int) override {}
    CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
    void SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message) override {
        m_sent.push_back({m_id, target, message});
    }

    bool valid = true;

private:
    int64_t m_id;
    std::string m_url;
    std::vector<SentMessage> &m_sent;
};

// Frames by id; the first one added is the main frame.
class RecordingBrowser : public CefBrowser {
public:
    CefRefPtr<RecordingFrame> AddFrame(int64_t id, const std::string &url) {
        CefRefPtr<RecordingFrame> frame = new RecordingFrame(id, url, sent);
        frames.push_back(frame);
        return frame;
    }

    bool IsValid() override { return valid; }
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    bool CanGoBack() override { return false; }
    void GoBack() override {}
    bool CanGoForward() override { return false; }
    void GoForward() override {}
    bool IsLoading() override { return false; }
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    void StopLoad() override {}
    int GetIdentifier() override { return 7; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    bool IsPopup() override { return false; }
    bool HasDocument() override { return true; }
    CefRefPtr<CefFrame> GetMainFrame() override { return frames.empty() ? nullptr : frames.front(); }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
    CefRefPtr<CefFrame> GetFrame(int64_t identifier) override {
        for (const auto &frame : frames) {
            if (frame->GetIdentifier() == identifier) {
                return frame;
            }
        }
        return nullptr;
    }
    CefRefPtr<CefFrame> GetFrame(const CefString &) override { return nullptr; }
    size_t GetFrameCount() override { return frames.size(); }
    void GetFrameIdentifiers(std::vector<int64_t> &identifiers) override {
        identifiers.clear();
        for (const auto &frame : frames) {
            identifiers.push_back(frame->GetIdentifier());
        }
    }
    void GetFrameNames(std::vector<CefString> &) override {}

    bool valid = true;
    std::vector<CefRefPtr<RecordingFrame>> frames;
    std::vector<SentMessage> sent;
};

std::vector<int64_t> FrameIds(const std::vector<SentMessage> &sent) {
    std::vector<int64_t> ids;
    for (const SentMessage &entry : sent) {
        ids.push_back(entry.frameId);
    }
    return ids;
}

class CefJSBridgeEvents : public ::testing::Test {
protected:
    void SetUp() override {
        browser = new RecordingBrowser();
        browser->AddFrame(1, "https://h5.yq.localhost/index.html");
        browser->AddFrame(22, "https://h5.yq.localhost:443/inner.html?x=1");
        browser->AddFrame(33, "http://other.localhost:8080/ad.html");
        bridge = new CefJSBridge();
        bridge->SetBrowser(browser);
        bridge->SetTrustedOrigins({"https://h5.yq.localhost/", "http://127.0.0.1:9000"});
    }

    CefRefPtr<RecordingBrowser> browser;
    CefRefPtr<CefJSBridge> bridge;
};

} // namespace

TEST(CefJSBridge, NativeFunctionNames) {
    CefRefPtr<CefJSBridge> bridge = new CefJSBridge();
    EXPECT_TRUE(bridge->AddNativeFunction("GetSystemInfo"));
    EXPECT_TRUE(bridge->AddNativeFunction("GetSystemInfo"));
    EXPECT_TRUE(bridge->IsNativeFunction("GetSystemInfo"));
    EXPECT_FALSE(bridge->IsNativeFunction("getSystemInfo")); // exact, case-sensitive
    EXPECT_TRUE(bridge->RemoveNativeFunction("GetSystemInfo"));
    EXPECT_FALSE(bridge->IsNativeFunction("GetSystemInfo")); // added twice, removed once: gone
    EXPECT_TRUE(bridge->RemoveNativeFunction("NeverAdded"));
    EXPECT_FALSE(bridge->IsNativeFunction(""));
}

TEST(CefJSBridge, OriginOfUrls) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://h5.yq.localhost/a/b.html?q#f", "https://h5.yq.localhost"},
        {"HTTPS://H5.Yq.Localhost:443/", "https://h5.yq.localhost"},
        {"http://127.0.0.1:80/x", "http://127.0.0.1"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
        {"https://127.0.0.1:8080", "https://127.0.0.1:8080"},
        {"file:///tmp/page.html", "file://"},
        {"no scheme here", ""},
        {"", ""},
    };
    for (const auto &[url, origin] : cases) {
        EXPECT_EQ(origin, CefJSBridge::OriginOf(url)) << url;
    }
}

TEST_F(CefJSBridgeEvents, FrameIdsChooseTheTargets) {
    YqCefEvent event("WebCallback");
    EXPECT_TRUE(bridge->TriggerEvent(event, 0));
    EXPECT_EQ(std::vector<int64_t>({1}), FrameIds(browser->sent));

    browser->sent.clear();
    StderrCapture log;
    EXPECT_TRUE(bridge->TriggerEvent(event, -1)); // the foreign frame 33 is skipped
    EXPECT_EQ(std::vector<int64_t>({1, 22}), FrameIds(browser->sent));
    EXPECT_NE(std::string::npos, log.Text().find("CefJSBridge::TriggerEvent untrusted frame"));
    // Every frame gets its own copy.
    EXPECT_NE(browser->sent[0].message.get(), browser->sent[1].message.get());

    browser->sent.clear();
    EXPECT_TRUE(bridge->TriggerEvent(event, 22));
    EXPECT_EQ(std::vector<int64_t>({22}), FrameIds(browser->sent));
    for (const SentMessage &entry : browser->sent) {
        EXPECT_EQ(PID_RENDERER, entry.target);
    }
}

TEST_F(CefJSBridgeEvents, MessageCarriesNameAndConvertedArguments) {
    YqCefEvent event("WebCallback");
    QVariantMap map;
    map["k"] = 2;
    event.arguments() << 1 << 2.5 << QString("文字") << QVariant(QVariantList({true, QVariant()})) << map;
    ASSERT_TRUE(bridge->TriggerEvent(event, 0));
    ASSERT_EQ(1u, browser->sent.size());
    const CefRefPtr<CefProcessMessage> message = browser->sent[0].message;
    EXPECT_EQ("YqCefClientBrowser.TriggerEvent", message->GetName().ToString());
    const CefRefPtr<CefListValue> list = message->GetArgumentList();
    ASSERT_EQ(6u, list->GetSize());
    EXPECT_EQ("WebCallback", list->GetString(0).ToString());
    EXPECT_EQ(1, list->GetInt(1));
    EXPECT_EQ(2.5, list->GetDouble(2));
    EXPECT_EQ("文字", list->GetString(3).ToString());
    EXPECT_EQ(VTYPE_LIST, list->GetType(4));
    EXPECT_EQ(VTYPE_NULL, list->GetValue(4)->GetList()->GetType(1));
    EXPECT_EQ(2, list->GetValue(5)->GetDictionary()->GetValue("k")->GetInt());

    // No arguments: the name alone.
    browser->sent.clear();
    ASSERT_TRUE(bridge->TriggerEvent(YqCefEvent("bare"), 0));
    EXPECT_EQ(1u, browser->sent[0].message->GetArgumentList()->GetSize());
}

TEST_F(CefJSBridgeEvents, RefusalsAndWarnings) {
    StderrCapture log;
    EXPECT_FALSE(bridge->TriggerEvent(YqCefEvent(""), 0)); // empty name: nothing sent, no line
    EXPECT_TRUE(browser->sent.empty());

    EXPECT_FALSE(bridge->TriggerEvent(YqCefEvent("e"), 999)); // unknown frame
    EXPECT_TRUE(browser->sent.empty());

    browser->frames[1]->valid = false; // an invalid frame is skipped silently
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("e"), -1));
    EXPECT_EQ(std::vector<int64_t>({1}), FrameIds(browser->sent));

    browser->valid = false;
    EXPECT_FALSE(bridge->TriggerEvent(YqCefEvent("e"), 0));
    bridge->SetBrowser(nullptr);
    EXPECT_FALSE(bridge->TriggerEvent(YqCefEvent("e"), 0));

    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("CefJSBridge::TriggerEvent frame: 0\n")) << text;
    std::ostringstream address;
    address << static_cast<const void *>(browser.get());
    EXPECT_NE(std::string::npos,
              text.find("CefJSBridge::TriggerEvent browser: " + address.str() + " browser.IsValid(): False"))
        << text;
    EXPECT_NE(std::string::npos, text.find("CefJSBridge::TriggerEvent browser: 0 browser.IsValid(): False")) << text;
}

TEST_F(CefJSBridgeEvents, AnEmptyTrustListTrustsNothing) {
    bridge->SetTrustedOrigins({});
    EXPECT_TRUE(bridge->TriggerEvent(YqCefEvent("e"), -1));
    EXPECT_TRUE(browser->sent.empty());
}
