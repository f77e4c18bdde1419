#pragma once

#include "YqBackendModel.h"

// The link report of a stage entry: topic "startLive:coreAPI", key
// "join_live_success" or "join_live_failure". A refusal by the server counts
// as a failure.
class YqJoinLiveReport {
public:
    YqJoinLiveReport() = delete;

    static YqBackendModel::YqLinkReportInfoParam Info(bool bSuccess);
};
