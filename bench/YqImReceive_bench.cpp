// Room IM receive path: SDK callback -> message thread -> classification,
// sender check and handling -> view, for 10,000 "showGiveLike" messages,
// against bare json11 parsing of the same texts. The client's own log
// handler writes the log lines, as in the client, into a temporary folder.
#include "Cache.h"
#include "HostRoomView.h"
#include "ImSdkControl.h"
#include "YqImLogic.h"
#include "YqLog.h"
#include "YqRoomLogic.h"

#include <benchmark/benchmark.h>
#include <json11.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 10000;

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

void BM_ReceivePathToView(benchmark::State &state) {
    InstallClientLog();
    HostRoomView view;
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
    for (auto _ : state) {
        view.Clear();
        for (const std::string &text : Texts()) {
            YqImLogic::ReceiveImMessage(text.c_str(), im);
        }
        if (!view.WaitFor("NotifyImMessage", kMessages, 60000)) {
            state.SkipWithError("messages did not arrive");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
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
