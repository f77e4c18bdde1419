// Link reports of the asynchronous client: one JSON record per event of the
// live-room road, posted to "report/alive_information" on the report host.
#include "YqLinkReportBody.h"
#include "YqLogDef.h"
#include "YqNetwork.h"
#include "YqNetworkManager.h"
#include "YqUtils.h"

#include <json11.hpp>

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

void YqNetworkManager::StandardApiReport(bool bOk, const json11::Json &response,
                                         const YqBackendModel::YqLinkReportInfoParam &info) {
    LinkReport(info, YqLinkReportBody::OutcomePairs(bOk, response), "");
}

void YqNetworkManager::LinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                                  const std::vector<std::pair<std::string, std::string>> &params,
                                  const std::string &appId) {
    // Before Init the report host is not known yet, and the request layer
    // must not be created on a thread other than the main one: the report
    // fails without being sent, as a request without hosts would.
    if (m_nStartTime == 0) {
        YQ_LOG_WARN("Link report '%s'/'%s' dropped: the network is not initialised.", info.strKpiTopic.c_str(),
                    info.strKpiKey.c_str());
        emit sigAliveLinkReport(API_RET_CURL_ERROR);
        return;
    }
    YqHttpRequestParams request;
    request.nMethod = 2;
    request.nHostType = HOST_REPORT; // always "https://": the body carries the login token
    request.strPath = YqLinkReportBody::kPath;
    request.strBody = YqLinkReportBody::Async(info, params, appId, m_nStartTime).dump();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        request, [this](int code, const std::string &) { emit sigAliveLinkReport(code); });
}
