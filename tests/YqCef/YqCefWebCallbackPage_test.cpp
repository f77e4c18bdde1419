// SendMessageToWeb on a live page: the envelope reaches the listeners of the
// main frame (0) or of every frame (-1) and comes back through invokeMethod.
#include "BrowserTestSupport.h"
#include "YqCef.h"
#include "YqCefSetting.h"
#include "json11.hpp"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QWidget>

#include <fstream>

using cef_test::EngineRun;
using cef_test::RecordingDelegate;
using cef_test::SpinUntil;

namespace {

// Each frame says it is ready and echoes every WebCallback text it hears.
std::string FramePage(const std::string &name, const std::string &body) {
    // The script takes the bridge object from window. It answers each 'WebCallback' event by
    // calling 'echo' with the frame name, a space and the text. It calls 'ready' with the frame
    // name once it runs, and only after its listener is attached. The name is spliced into
    // single-quoted JavaScript, so it must hold no quote or backslash.
    return "<html><body>" + body +
           "<script>\n"
           "var bridge = window.RaRuzuDER;\n"
           "bridge.addEventListener('WebCallback', function (text) { bridge.invokeMethod('echo', '" +
           name +
           " ' + text); });\n"
           "bridge.invokeMethod('ready', '" +
           name + "');\n</script></body></html>";
}

// Each test gets an engine, two pages served from a local folder, and an off-screen browser whose
// main and child frames have both reported ready. The delegate records every call as text, and
// Echoes filters that text.
class YqCefWebCallbackPageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_engine.started());
        const auto folder = m_engine.dir().path() / "pages";
        std::filesystem::create_directories(folder);
        // main.html embeds child.html, so loading it yields two frames, each running the FramePage
        // script with its own name.
        std::ofstream(folder / "main.html") << FramePage("main", "<iframe src=\"child.html\"></iframe>");
        std::ofstream(folder / "child.html") << FramePage("child", "");
        // The folder is mapped to the https origin before the browser is created, so the URL given
        // to CreateBrowser resolves to these two files.
        YqCefManager::GetInstance()->addLocalFolderResource(QString::fromStdString(folder.string()),
                                                            "https://callback.yq.localhost/", 0);
        ASSERT_TRUE(m_cef.Initialize());
        // The page reaches these names through invokeMethod. The delegate logs each call as
        // 'OnInvokeMethod <name> <argument>', which is what Saw and Echoes match.
        m_cef.RegisterCppFunc("ready");
        m_cef.RegisterCppFunc("echo");
        auto setting = std::make_unique<YqCefSetting>();
        setting->SetIfOffScreenRendering(true);
        ASSERT_TRUE(
            m_cef.CreateBrowser(&m_host, &m_delegate, "https://callback.yq.localhost/main.html", std::move(setting)));
        // Waiting for both ready calls guarantees both listeners are attached before a test sends
        // anything. On timeout, the recorded calls are printed.
        ASSERT_TRUE(SpinUntil([&] {
            return m_delegate.Saw("OnInvokeMethod ready main") && m_delegate.Saw("OnInvokeMethod ready child");
        })) << m_delegate.calls.join("\n").toStdString();
    }
    void TearDown() override {
        // A close is awaited only when CloseBrowser reports that it started one, so the fixture
        // outlives the browser's last delegate call.
        if (m_cef.CloseBrowser()) {
            SpinUntil([&] { return m_delegate.Saw("OnBeforeClose"); });
        }
    }

    // The envelopes echoed by frame name ("main", "child").
    QStringList Echoes(const QString &frame) const {
        // Example: the call 'OnInvokeMethod echo child {...}' with frame "child" yields '{...}'.
        // The prefix's trailing space keeps "main" from matching a longer frame name that begins
        // with it.
        QStringList echoes;
        for (const QString &call : m_delegate.calls) {
            const QString prefix = "OnInvokeMethod echo " + frame + " ";
            if (call.startsWith(prefix)) {
                echoes.append(call.mid(prefix.size()));
            }
        }
        return echoes;
    }

    // Members are destroyed in reverse order, so m_cef goes first and the delegate, host widget
    // and engine it uses outlive it.
    EngineRun m_engine{true};
    QWidget m_host;
    RecordingDelegate m_delegate;
    YqCef m_cef;
};

} // namespace

TEST_F(YqCefWebCallbackPageTest, MainFrameGetsTheEnvelopeBack) {
    // toTime_t gives whole seconds, so exectime is checked against second bounds taken before the
    // send and after the echo.
    const qint64 before = QDateTime::currentDateTime().toTime_t();
    ASSERT_TRUE(m_cef.SendMessageToWeb(7, "完成", "sdk", "evt", "[1, \"two\"]", 0));
    ASSERT_TRUE(SpinUntil([&] { return !Echoes("main").isEmpty(); }));
    std::string error;
    const json11::Json envelope = json11::Json::parse(Echoes("main").at(0).toStdString(), error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(envelope["code"].int_value(), 7);
    EXPECT_EQ(envelope["message"].string_value(), "完成");
    EXPECT_EQ(envelope["sdk"].string_value(), "sdk");
    EXPECT_EQ(envelope["event"].string_value(), "evt");
    // json11 dumps the parsed array with a space after each comma, which is why the sent text was
    // written the same way.
    EXPECT_EQ(envelope["data"].dump(), "[1, \"two\"]");
    EXPECT_GE(envelope["exectime"].int_value(), before);
    EXPECT_LE(envelope["exectime"].int_value(), QDateTime::currentDateTime().toTime_t());
    // The member order is json11's, as sent.
    EXPECT_TRUE(Echoes("main").at(0).startsWith("{\"code\": 7, \"data\": [1, \"two\"], \"event\": \"evt\", "));

    // Empty data arrives as null. Target -1 reaches both frames, so main ends with two echoes and
    // child with one.
    ASSERT_TRUE(m_cef.SendMessageToWeb(0, "", "", "again", "", -1));
    ASSERT_TRUE(SpinUntil([&] { return Echoes("main").size() == 2 && Echoes("child").size() == 1; }));
    EXPECT_TRUE(Echoes("child").at(0).contains("\"data\": null, \"event\": \"again\""));
    EXPECT_EQ(Echoes("child").size(), 1); // the first message reached the main frame only
}
