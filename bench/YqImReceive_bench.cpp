// Room IM receive path: SDK callback -> message thread -> classification,
// sender check and handling -> view, for 10,000 "showGiveLike" messages,
// against bare json11 parsing of the same texts. The client's own log
// handler writes the log lines, as in the client, into a temporary folder.
// The view takes its calls over as the client's room page does.
#include "Cache.h"
#include "HostRoomView.h"
#include "ImSdkControl.h"
#include "YqImLogic.h"
#include "YqLog.h"
#include "YqRoomLogic.h"

#include <benchmark/benchmark.h>
#include <json11.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 10000;

// The client's room page takes a call from the message thread over for its
// own thread: it copies the arguments into the posted call, which its
// thread handles and frees. The host's recording view instead formats a
// line of every call and keeps them all for the run (and frees them all at
// the next round), which no page does; the two calls of this path are taken
// over here as a posting would take them, the rest stay recorded.
class PostingRoomView : public HostRoomView {
public:
    void NotifyImMessage(const std::string &msgJson) override {
        std::string posted = msgJson;
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_lastPosted.swap(posted);
        if (++m_messages == m_expected) {
            m_arrived.notify_all();
        }
    }
    void UpdateLikeValue(int likes) override {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_likes = likes;
    }

    void Expect(int count) {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_messages = 0;
        m_expected = count;
    }
    bool WaitForMessages(int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_postMutex);
        return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_messages >= m_expected; });
    }
    int Likes() {
        std::lock_guard<std::mutex> lock(m_postMutex);
        return m_likes;
    }
    std::string LastPosted() {
        std::lock_guard<std::mutex> lock(m_postMutex);
        return m_lastPosted;
    }

private:
    std::mutex m_postMutex;
    std::condition_variable m_arrived;
    std::string m_lastPosted;
    int m_messages = 0;
    int m_expected = 0;
    int m_likes = -1;
};

const std::vector<std::string> &Texts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (int i = 0; i < kMessages; ++i) {
            const json11::Json content = json11::Json::object{{"system_action", "showGiveLike"}, {"totalLike", i}};
            const json11::Json element = json11::Json::object{{"elem_type", 0}, {"text_elem_content", content.dump()}};
            out.push_back(json11::Json(json11::Json::array{
                                           json11::Json::object{{"message_elem_array", json11::Json::array{element}},
                                                                {"message_sender", "administrator"},
                                                                {"message_server_time", 1765700000 + i}}})
                              .dump());
        }
        return out;
    }();
    return texts;
}

// The log file goes where the client puts it, under a configuration folder
// of this run that is removed at exit.
void InstallClientLog() {
    static std::string root;
    if (!root.empty()) {
        return;
    }
    char pattern[] = "/tmp/yqbench-im-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return;
    }
    root = pattern;
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    std::filesystem::create_directories(root + "/Mivora/log");
    YqLog::GetInstance()->Init("");
    std::atexit([] {
        YqLog::GetInstance()->Release();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void BM_ReceivePathToView(benchmark::State &state) {
    InstallClientLog();
    PostingRoomView view;
    YqImLogic *im = YqImLogic::GetInstance();
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    ImSdkControl::Reset();
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRoomConfigCache.strTrtcPcSdkAppId", std::string("1400000001"));
    cache->Set("YqRoomConfigCache.strUserId", std::string("u_bench"));
    cache->Set("YqRoomConfigCache.strTrtcPcSign", std::string("SIG"));
    if (im->InitIm() != 0) {
        state.SkipWithError("IM session did not start");
        return;
    }
    im->Attach(&view, room);
    room->SetInitFlag(INIT_ROOM_BACKEND, true);
    room->SetInitFlag(INIT_ROOM_RTC, true);
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        view.Expect(kMessages);
        for (const std::string &text : Texts()) {
            YqImLogic::ReceiveImMessage(text.c_str(), im);
        }
        // The texts are json11's own dumps: the view gets them back unchanged.
        if (!view.WaitForMessages(60000) || view.Likes() != kMessages - 1 || view.LastPosted() != Texts().back()) {
            state.SkipWithError("messages did not arrive");
            break;
        }
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    // The work runs on two threads: their CPU time a round, which a busy
    // machine stretches less than the time until the last message arrives.
    state.counters["cpu_ms_all_threads"] =
        benchmark::Counter(cpuSeconds * 1000 / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1));
    im->UninitIm();
    room->ResetLogicData();
}
BENCHMARK(BM_ReceivePathToView)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareJson11Parse(benchmark::State &state) {
    for (auto _ : state) {
        for (const std::string &text : Texts()) {
            std::string err;
            benchmark::DoNotOptimize(json11::Json::parse(text, err));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BareJson11Parse)->Unit(benchmark::kMillisecond);

} // namespace
