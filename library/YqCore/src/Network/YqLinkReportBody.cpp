/*
 * Builds the JSON bodies of the alive-information report from values read at call time from Cache,
 * the live-room cache, the configuration and the machine. Async and Sync each fill a params
 * object, writing caller pairs between identity members and the members that must win, then hand
 * it to Envelope. Envelope adds the app id, identity members, trace id and KPI fields around it.
 * Async then adds the login token. OutcomePairs turns a backend result into pairs that callers
 * pass in as caller pairs.
 */
#include "YqLinkReportBody.h"

#include "Cache.h"
#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqUtils.h"

namespace {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

// The speed becomes text, not a JSON number: 2400 MHz dumps as an array holding {"model": ...} and
// then {"speed": "2400"}. mhz starts at 0, so if GetCPUInfo leaves it untouched the speed reads
// "0".
std::string CpuText() {
    std::string model;
    unsigned long mhz = 0;
    YqUtils::GetCPUInfo(model, mhz);
    return json11::Json(json11::Json::array{json11::Json::object{{"model", model}},
                                            json11::Json::object{{"speed", std::to_string(mhz)}}})
        .dump();
}

std::string MemoryText() {
    uint64_t process = 0;
    uint64_t used = 0;
    uint64_t total = 0;
    YqUtils::GetOSMemoryInfo(process, used, total);
    // The suffix is only appended; no unit conversion happens here, so 2048 becomes "2048MB"
    // whatever unit GetOSMemoryInfo reports.
    auto mb = [](uint64_t value) { return std::to_string(value) + "MB"; };
    return json11::Json(json11::Json::array{json11::Json::object{{"mivora", mb(process)}},
                                            json11::Json::object{{"used", mb(used)}},
                                            json11::Json::object{{"total", mb(total)}}})
        .dump();
}

// The members both bodies share; "params" is the caller's object.
json11::Json::object Envelope(const std::string &appId, const YqBackendModel::YqLinkReportInfoParam &info,
                              json11::Json::object params, int64_t nStartTime) {
    // json11 objects are std::map, so the dumped members come out in name order, not in the order
    // they are set here.
    json11::Json::object body;
    body["app_id"] = appId;
    body["alive_id"] = CacheText("YqRequestParamCache.strAliveId");
    body["user_id"] = CacheText("YqRequestParamCache.strUserId");
    body["trace_id"] = YqLinkReportBody::TraceId(nStartTime);
    body["kpi_client"] = YqLinkReportBody::kKpiClient; // whatever the record holds
    body["kpi_topic"] = info.strKpiTopic;
    body["kpi_key"] = info.strKpiKey;
    body["params"] = std::move(params);
    return body;
}

} // namespace

// A non-empty union id wins; otherwise the start time is written in decimal, so 12345 gives
// "12345".
std::string YqLinkReportBody::TraceId(int64_t nStartTime) {
    const std::string unionId = YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId();
    return unionId.empty() ? std::to_string(nStartTime) : unionId;
}

json11::Json YqLinkReportBody::Async(const YqBackendModel::YqLinkReportInfoParam &info, const Pairs &pairs,
                                     const std::string &appId, int64_t nStartTime) {
    Cache *cache = Cache::GetInstance();
    // Later names replace earlier ones: caller pairs may replace the identity
    // members, and the machine facts replace caller pairs.
    json11::Json::object params;
    // These are set before the caller loop, so a caller pair with the same name replaces them.
    params["union_id"] = cache->GetString("YqLoginCache.strUnionId");
    params["app_version"] = YqConfig::kClientVersion;
    params["lu_mo_user_id"] = std::to_string(cache->GetInt("YqLoginCache.nLumoUserId"));
    params["mac_addr"] = cache->GetString("YqRequestParamCache.strDN");
    for (const auto &pair : pairs) {
        params[pair.first] = pair.second;
    }
    // These are set after the caller loop, so they override any caller pair with the same name.
    params["custom_params"] = info.strCustomParams;
    params["cpus"] = CpuText();
    params["os_version"] = YqUtils::GetOSVersion();
    params["memory"] = MemoryText();

    const std::string id = appId.empty() ? cache->GetString("YqRequestParamCache.strAppId") : appId;
    json11::Json::object body = Envelope(id, info, std::move(params), nStartTime);
    // Set after Envelope, so the token sits at the top level beside app_id, not inside params.
    body["token"] = cache->GetString("YqLoginCache.strToken");
    return body;
}

json11::Json YqLinkReportBody::Sync(const YqBackendModel::YqLinkReportInfoParam &info, const Pairs &pairs,
                                    int64_t nStartTime) {
    json11::Json::object params;
    params["app_version"] = YqConfig::kClientVersion;
    for (const auto &pair : pairs) {
        params[pair.first] = pair.second;
    }
    params["custom_params"] = info.strCustomParams;
    // The app id always comes from the cache here; Sync has no override.
    return Envelope(CacheText("YqRequestParamCache.strAppId"), info, std::move(params), nStartTime);
}

YqLinkReportBody::Pairs YqLinkReportBody::OutcomePairs(bool bOk, const json11::Json &response) {
    if (bOk) {
        return {{"code", "0"}, {"msg", "SUCCESS"}};
    }
    Pairs pairs;
    for (const char *name : {"code", "msg", "bizCode", "requestId"}) {
        // json11's operator[] yields null for a missing member or a non-object answer. dump()
        // keeps JSON syntax, so code 5 gives "5" and msg "bad" gives the quoted text "\"bad\"".
        const json11::Json &member = response[name];
        pairs.emplace_back(name, member.is_null() ? std::string() : member.dump());
    }
    return pairs;
}
