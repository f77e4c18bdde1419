// The typed key/value store against its in-file peer: one mutex-guarded
// std::unordered_map per value type, the least a thread-safe store can do.
// Compare each BM_Cache* with its BM_Peer* in the same run.
#include "Cache.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// A bare store of one value type behind one mutex.
template <class Value> class PeerMap {
public:
    void Set(const std::string &key, const Value &value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_map[key] = value;
    }
    // A missing key gives a default-constructed Value. The result is copied out while the lock is
    // held.
    Value Get(const std::string &key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_map.find(key);
        return it != m_map.end() ? it->second : Value();
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, Value> m_map;
};

// One global map per value type, shared by every thread of a benchmark, just as the BM_Cache* runs
// share the one Cache instance.
PeerMap<int> g_peerInt;
PeerMap<std::string> g_peerString;
PeerMap<json11::Json> g_peerJson;

// Built once on first use, so every Set in both Json benchmarks stores the same five-element
// array.
const json11::Json &BgList() {
    static const json11::Json list(json11::Json::array{1, 2, 3, "a", "b"});
    return list;
}

void BM_CacheSetInt(benchmark::State &state) {
    Cache *cache = Cache::GetInstance();
    // Each thread writes its own key, so in the six-thread run the threads compete only for the
    // store's locking, never for one value.
    const std::string key = "YqBench.nValue" + std::to_string(state.thread_index());
    int i = 0;
    for (auto _ : state) {
        cache->Set(key, ++i);
    }
}
// UseRealTime reports wall-clock time, so the six-thread row shows how throughput holds up under
// contention rather than each thread's CPU time.
BENCHMARK(BM_CacheSetInt)->Threads(1)->Threads(6)->UseRealTime();

void BM_PeerSetInt(benchmark::State &state) {
    const std::string key = "YqBench.nValue" + std::to_string(state.thread_index());
    int i = 0;
    for (auto _ : state) {
        g_peerInt.Set(key, ++i);
    }
}
BENCHMARK(BM_PeerSetInt)->Threads(1)->Threads(6)->UseRealTime();

void BM_CacheGetString(benchmark::State &state) {
    Cache *cache = Cache::GetInstance();
    // Every thread stores the same 64-character token before timing starts, and the timed loop
    // only reads it.
    cache->Set("YqRequestParamCache.strToken", std::string(64, 't'));
    for (auto _ : state) {
        // DoNotOptimize keeps the returned value alive, so copying it out of the store stays in
        // the measurement.
        benchmark::DoNotOptimize(cache->GetString("YqRequestParamCache.strToken"));
    }
}
BENCHMARK(BM_CacheGetString)->Threads(1)->Threads(6)->UseRealTime();

void BM_PeerGetString(benchmark::State &state) {
    // Same key and value as BM_CacheGetString, so the two rows compare like for like.
    g_peerString.Set("YqRequestParamCache.strToken", std::string(64, 't'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_peerString.Get("YqRequestParamCache.strToken"));
    }
}
BENCHMARK(BM_PeerGetString)->Threads(1)->Threads(6)->UseRealTime();

void BM_CacheGetJson(benchmark::State &state) {
    Cache *cache = Cache::GetInstance();
    // Stored once per thread before timing, so the loop measures only reads of the whole array.
    cache->Set("YqVirtualBgConfigCache.jsonBgList", BgList());
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache->GetJson("YqVirtualBgConfigCache.jsonBgList"));
    }
}
BENCHMARK(BM_CacheGetJson)->Threads(1)->Threads(6)->UseRealTime();

void BM_PeerGetJson(benchmark::State &state) {
    // Mirrors BM_CacheGetJson with the same key and array.
    g_peerJson.Set("YqVirtualBgConfigCache.jsonBgList", BgList());
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_peerJson.Get("YqVirtualBgConfigCache.jsonBgList"));
    }
}
BENCHMARK(BM_PeerGetJson)->Threads(1)->Threads(6)->UseRealTime();

} // namespace
