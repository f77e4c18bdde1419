#include "Cache.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CacheSetInt(benchmark::State &state) {
    Cache *cache = Cache::GetInstance();
    const std::string key = "YqBench.nValue" + std::to_string(state.thread_index());
    int i = 0;
    for (auto _ : state) {
        cache->Set(key, ++i);
    }
}
BENCHMARK(BM_CacheSetInt)->Threads(1)->Threads(6)->UseRealTime();

void BM_CacheGetString(benchmark::State &state) {
    Cache *cache = Cache::GetInstance();
    cache->Set("YqRequestParamCache.strToken", std::string(64, 't'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache->GetString("YqRequestParamCache.strToken"));
    }
}
BENCHMARK(BM_CacheGetString)->Threads(1)->Threads(6)->UseRealTime();

void BM_CacheGetJson(benchmark::State &state) {
    Cache *cache = Cache::GetInstance();
    cache->Set("YqVirtualBgConfigCache.jsonBgList", json11::Json(json11::Json::array{1, 2, 3, "a", "b"}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache->GetJson("YqVirtualBgConfigCache.jsonBgList"));
    }
}
BENCHMARK(BM_CacheGetJson)->Threads(1)->Threads(6)->UseRealTime();

} // namespace
