/*
 * Builds the link-report record of a stage entry, picking the success or failure key from
 * bSuccess.
 */
#include "YqJoinLiveReport.h"

YqBackendModel::YqLinkReportInfoParam YqJoinLiveReport::Info(bool bSuccess) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "startLive:coreAPI";
    info.strKpiKey = bSuccess ? "join_live_success" : "join_live_failure";
    return info;
}
