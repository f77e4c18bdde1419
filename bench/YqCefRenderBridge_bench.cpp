// A page bridge round trip against a bare socket pair between two processes,
// in one run: a string (64 KiB or 16 bytes) goes from the browser process to
// a page's listener as an event ("ping") and comes back through invokeMethod
// ("pong"); the peer sends the same bytes to a forked echo process and reads
// them back. Neither end looks at the text it gets back beyond its length.
// And the longest pass of the UI loop while a page call of 30 MiB comes in
// (decoded off the UI thread), against one copy of the call's text.
#include "CefJSBridge.h"
#include "cef_app.h"
#include "cef_browser.h"
#include "cef_client.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kIterations = 2000;

class PongClient : public CefClient, public CefLifeSpanHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browser = created; }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_process_id_t,
                                  CefRefPtr<CefProcessMessage> message) override {
        // Compared as engine text: the peer does not decode its echo either.
        const CefRefPtr<CefListValue> args = message->GetArgumentList();
        if (args->GetSize() == 2 && args->GetString(0) == m_pong) {
            ++pongs;
            units = args->GetString(1).length();
        } else if (args->GetSize() == 1 && args->GetString(0) == m_ready) {
            ready = true;
        }
        return true;
    }
    CefRefPtr<CefBrowser> browser;
    bool ready = false;
    bool closed = false;
    int pongs = 0;
    size_t units = 0;

private:
    const CefString m_pong = CefString(u"pong");
    const CefString m_ready = CefString(u"ready");
};

template <class Cond> bool Work(Cond cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        cef_do_message_loop_work();
    }
    return true;
}

std::string ProgramDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// The engine with the render program and one page that answers "ping"
// events with a "pong" call of the same text and "large" events with a
// "pong" call of kLargeCall units; ready once the page has called "ready".
constexpr size_t kLargeCall = 30 * 1024 * 1024;

class BridgePage {
public:
    BridgePage()
        : m_dir(std::filesystem::temp_directory_path() / ("yq-bridge-bench-" + std::to_string(getpid()))),
          m_page("file://" + (m_dir / "page.html").string()) {
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "page.html")
            << "<html><body><script>"
               "RaRuzuDER.addEventListener('ping', function (s) { RaRuzuDER.invokeMethod('pong', s); });"
               "RaRuzuDER.addEventListener('large', function () {"
               "RaRuzuDER.invokeMethod('pong', 'x'.repeat("
            << kLargeCall
            << ")); });"
               "RaRuzuDER.invokeMethod('ready');"
               "</script></body></html>";
        cef_settings_t settings;
        settings.external_message_pump = 1;
        settings.browser_subprocess_path = ProgramDir() + "/YqCefRender";
        settings.log_file = (m_dir / "engine.log").string();
        settings.log_severity = LOGSEVERITY_WARNING;
        static char program[] = "bench";
        static char *argv[] = {program, nullptr};
        m_started = cef_initialize(CefMainArgs(1, argv), settings, new CefApp(), nullptr);
        if (!m_started) {
            return;
        }
        CefWindowInfo window;
        window.SetAsWindowless(0);
        CefBrowserHost::CreateBrowser(window, client, m_page, CefBrowserSettings(), nullptr, nullptr);
        if (Work([&] { return client->ready; })) {
            bridge->SetBrowser(client->browser);
            bridge->SetTrustedOrigins({m_page});
        }
    }
    ~BridgePage() {
        if (client->browser) {
            client->browser->GetHost()->CloseBrowser(true);
            Work([&] { return client->closed; });
        }
        if (m_started) {
            cef_shutdown();
        }
        std::filesystem::remove_all(m_dir);
    }
    BridgePage(const BridgePage &) = delete;
    BridgePage &operator=(const BridgePage &) = delete;

    // Why the page is not there; nullptr when it is.
    const char *Error() const {
        if (!m_started) {
            return "engine did not start";
        }
        return client->ready ? nullptr : "page did not load";
    }

    CefRefPtr<PongClient> client = new PongClient();
    CefRefPtr<CefJSBridge> bridge = new CefJSBridge();

private:
    std::filesystem::path m_dir;
    std::string m_page;
    bool m_started = false;
};

// Argument: the payload in bytes (ASCII text, one UTF-16 unit a byte).
void BM_PageBridgeRoundTrip(benchmark::State &state) {
    const size_t payload = size_t(state.range(0));
    BridgePage page;
    if (page.Error() != nullptr) {
        state.SkipWithError(page.Error());
        return;
    }
    YqCefEvent ping("ping");
    ping.arguments() << QString(int(payload), QChar('x'));
    for (auto _ : state) {
        const int before = page.client->pongs;
        page.bridge->TriggerEvent(ping, 0);
        if (!Work([&] { return page.client->pongs > before; })) {
            state.SkipWithError("no answer");
            break;
        }
    }
    if (page.client->units != payload) {
        state.SkipWithError("the answer is not the payload");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload) * 2);
}
BENCHMARK(BM_PageBridgeRoundTrip)->Arg(64 * 1024)->Arg(16)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

// The time of each iteration is the longest pass of the UI loop (engine work
// between waits of 1 ms, as a program's loop runs it) while one call comes in.
void BM_LargePageCallLongestUiPass(benchmark::State &state) {
    BridgePage page;
    if (page.Error() != nullptr) {
        state.SkipWithError(page.Error());
        return;
    }
    const YqCefEvent large("large");
    for (auto _ : state) {
        const int before = page.client->pongs;
        page.bridge->TriggerEvent(large, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::chrono::steady_clock::duration longest{};
        while (page.client->pongs == before && std::chrono::steady_clock::now() < deadline) {
            const auto start = std::chrono::steady_clock::now();
            cef_do_message_loop_work();
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (page.client->pongs == before) {
            state.SkipWithError("no call");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(longest).count());
    }
    if (page.client->units != kLargeCall) {
        state.SkipWithError("the call is not the page's text");
    }
}
BENCHMARK(BM_LargePageCallLongestUiPass)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The least a UI thread that takes the call does: one copy of its text.
void BM_LargeCallTextCopy(benchmark::State &state) {
    const std::u16string text(kLargeCall, u'x');
    std::u16string copy(kLargeCall, u'\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), kLargeCall * sizeof(char16_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeCall * sizeof(char16_t)));
}
BENCHMARK(BM_LargeCallTextCopy)->Unit(benchmark::kMillisecond);

bool ExactIo(int fd, char *data, size_t size, bool writing) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = writing ? write(fd, data + done, size - done) : read(fd, data + done, size - done);
        if (n <= 0) {
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void BM_SocketPairPingPong(benchmark::State &state) {
    const size_t payload = size_t(state.range(0));
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const pid_t echo = fork();
    if (echo == 0) {
        close(ends[0]);
        std::string buffer(payload, '\0');
        while (ExactIo(ends[1], buffer.data(), payload, false) && ExactIo(ends[1], buffer.data(), payload, true)) {
        }
        _exit(0);
    }
    close(ends[1]);
    std::string out(payload, 'x');
    std::string in(payload, '\0');
    for (auto _ : state) {
        if (!ExactIo(ends[0], out.data(), payload, true) || !ExactIo(ends[0], in.data(), payload, false)) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload) * 2);
    close(ends[0]);
    int status = 0;
    waitpid(echo, &status, 0);
}
BENCHMARK(BM_SocketPairPingPong)->Arg(64 * 1024)->Arg(16)->Iterations(kIterations)->Unit(benchmark::kMicrosecond);

} // namespace
