#include "YqJoinLiveReport.h"

#include "Cache.h"
#include "YqBackend.h"
#include "YqBackendLog.h"
#include "YqConfig.h"
#include "YqHttpRequestParams.h"
#include "YqLiveRoomCache.h"

namespace {

constexpr int kKpiClient = 15;

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

} // namespace

YqBackendModel::YqLinkReportInfoParam YqJoinLiveReport::Info(bool bSuccess) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "startLive:coreAPI";
    info.strKpiKey = bSuccess ? "join_live_success" : "join_live_failure";
    return info;
}

YqJoinLiveReport::Pairs YqJoinLiveReport::OutcomePairs(bool ok, const json11::Json &response) {
    if (ok) {
        return {{"code", "0"}, {"msg", "SUCCESS"}};
    }
    Pairs pairs;
    for (const char *name : {"code", "msg", "bizCode", "requestId"}) {
        const json11::Json &member = response[name];
        pairs.emplace_back(name, member.is_null() ? std::string() : member.dump());
    }
    return pairs;
}

bool YqJoinLiveReport::SendSync(YqBackend &backend, bool ok, const json11::Json &response) {
    YQ_BACKEND_LOG_BEGIN("链路上报");
    const YqBackendModel::YqLinkReportInfoParam info = Info(ok);
    json11::Json::object params;
    params["app_version"] = YqConfig::kClientVersion;
    for (const auto &pair : OutcomePairs(ok, response)) {
        params[pair.first] = pair.second;
    }
    params["custom_params"] = info.strCustomParams;

    const std::string unionId = YqLiveRoomCache::GetInstance()->GetLiveRoomUnionId();
    YqBackendModel::RequestUrlParams request;
    request.bAddCommonQuery = false;
    request.nBaseType = HOST_REPORT;
    request.strPath = "report/alive_information";
    request.jsonBody = json11::Json::object{
        {"app_id", CacheText("YqRequestParamCache.strAppId")},
        {"alive_id", CacheText("YqRequestParamCache.strAliveId")},
        {"user_id", CacheText("YqRequestParamCache.strUserId")},
        {"trace_id", unionId.empty() ? std::to_string(backend.GetStartTime()) : unionId},
        {"kpi_client", kKpiClient},
        {"kpi_topic", info.strKpiTopic},
        {"kpi_key", info.strKpiKey},
        {"params", params},
    };
    const bool sent = backend.SendBackendRequestWithOutResponse(request);
    YQ_BACKEND_LOG_END("链路上报", sent);
    return sent;
}
