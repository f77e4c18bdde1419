// Link reports: one JSON record per event of the live-room road, posted to
// "report/alive_information" on the report host.
#include "Cache.h"
#include "YqConfig.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetwork.h"
#include "YqNetworkManager.h"
#include "YqUtils.h"

#include <json11.hpp>

namespace {

constexpr int kKpiClient = 15;
constexpr const char *kReportPath = "report/alive_information";

// The live-room union id once a room is entered, else the client's start time.
std::string TraceId(int64_t startTime) {
    const std::string unionId = YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId();
    return unionId.empty() ? std::to_string(startTime) : unionId;
}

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
    auto mb = [](uint64_t value) { return std::to_string(value) + "MB"; };
    return json11::Json(json11::Json::array{json11::Json::object{{"mivora", mb(process)}},
                                            json11::Json::object{{"used", mb(used)}},
                                            json11::Json::object{{"total", mb(total)}}})
        .dump();
}

} // namespace

void YqUtils::ALiveLinkReport(const std::string &topic, const std::string &key,
                              const std::vector<std::pair<std::string, std::string>> &pairs,
                              const std::string &custom) {
    ALiveLinkModelReport("", topic, key, pairs, custom);
}

void YqUtils::ALiveLinkModelReport(const std::string &appId, const std::string &topic, const std::string &key,
                                   const std::vector<std::pair<std::string, std::string>> &pairs,
                                   const std::string &custom) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = topic;
    info.strKpiKey = key;
    if (!custom.empty()) {
        info.strCustomParams = custom;
    }
    YqNetworkManager::GetInstance()->AliveLinkReport(appId, info, pairs);
}

void YqNetworkManager::AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                                       const std::vector<std::pair<std::string, std::string>> &params) {
    LinkReport(info, params, "");
}

void YqNetworkManager::AliveLinkReport(const std::string &appId, const YqBackendModel::YqLinkReportInfoParam &info,
                                       const std::vector<std::pair<std::string, std::string>> &params) {
    LinkReport(info, params, appId);
}

void YqNetworkManager::LinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                                  const std::vector<std::pair<std::string, std::string>> &params,
                                  const std::string &appId) {
    // Before Init the report host is not known yet: nothing may be sent to
    // a half-built address.
    if (m_nStartTime == 0) {
        YQ_LOG_WARN("Link report '%s'/'%s' dropped: the network is not initialised.", info.strKpiTopic.c_str(),
                    info.strKpiKey.c_str());
        emit sigAliveLinkReport(API_RET_CURL_ERROR);
        return;
    }
    Cache *cache = Cache::GetInstance();
    // Later names replace earlier ones: caller pairs may replace the identity
    // members, and the machine facts replace caller pairs.
    json11::Json::object fields;
    fields["union_id"] = cache->GetString("YqLoginCache.strUnionId");
    fields["app_version"] = YqConfig::kClientVersion;
    fields["lu_mo_user_id"] = std::to_string(cache->GetInt("YqLoginCache.nLumoUserId"));
    fields["mac_addr"] = cache->GetString("YqRequestParamCache.strDN");
    for (const auto &pair : params) {
        fields[pair.first] = pair.second;
    }
    fields["custom_params"] = info.strCustomParams;
    fields["cpus"] = CpuText();
    fields["os_version"] = YqUtils::GetOSVersion();
    fields["memory"] = MemoryText();

    json11::Json::object body;
    body["app_id"] = appId.empty() ? cache->GetString("YqRequestParamCache.strAppId") : appId;
    body["token"] = cache->GetString("YqLoginCache.strToken");
    body["alive_id"] = cache->GetString("YqRequestParamCache.strAliveId");
    body["user_id"] = cache->GetString("YqRequestParamCache.strUserId");
    body["trace_id"] = TraceId(m_nStartTime);
    body["kpi_client"] = kKpiClient;
    body["kpi_topic"] = info.strKpiTopic;
    body["kpi_key"] = info.strKpiKey;
    body["params"] = fields;

    YqHttpRequestParams request;
    request.nMethod = 2;
    request.nHostType = HOST_REPORT;
    request.strPath = kReportPath;
    request.strBody = json11::Json(body).dump();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        request, [this](int code, const std::string &) { emit sigAliveLinkReport(code); });
}
