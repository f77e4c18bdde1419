/*
 * Link reports. Each report is a synchronous request to the report host, whose body
 * YqLinkReportBody builds from the KPI topic and key, extra key/value pairs and the backend start
 * time. Both the overload without pairs and the one that reports an API outcome end in the
 * two-argument AliveLinkReport.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendLog.h"
#include "YqHttpRequestParams.h"
#include "YqLinkReportBody.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"

// ---- Link reports ----

bool YqBackend::AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                                const std::vector<std::pair<std::string, std::string>> &params) {
    YQ_BACKEND_LOG_BEGIN("链路上报");
    bool ok = false;
    // A start time of zero marks a backend that has not been initialised. The report is dropped
    // with a warning, and false is returned.
    if (m_nStartTime == 0) {
        // Before Init the report host is unknown: nothing may go to a half-built address.
        YQ_LOG_WARN("Link report '%s'/'%s' not sent: the backend is not initialised.", info.strKpiTopic.c_str(),
                    info.strKpiKey.c_str());
    } else {
        YqBackendModel::RequestUrlParams request;
        request.bAddCommonQuery = false;
        request.nBaseType = HOST_REPORT;
        request.nHttpMethod = 0;
        request.strPath = YqLinkReportBody::kPath;
        request.jsonBody = YqLinkReportBody::Sync(info, params, m_nStartTime);
        json11::Json out;
        ok = SendBackendRequestWithResponse(request, out);
    }
    YQ_BACKEND_LOG_END("链路上报", ok);
    return ok;
}

bool YqBackend::AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info) {
    return AliveLinkReport(info, {});
}

bool YqBackend::StandardApiReport(bool bOk, const json11::Json &response,
                                  const YqBackendModel::YqLinkReportInfoParam &info) {
    // OutcomePairs turns the API call's result and response into the extra pairs of the report.
    return AliveLinkReport(info, YqLinkReportBody::OutcomePairs(bOk, response));
}
