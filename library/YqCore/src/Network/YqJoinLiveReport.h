#pragma once

#include "YqBackendModel.h"

#include <json11.hpp>

#include <string>
#include <utility>
#include <vector>

class YqBackend;

// The link report of a stage entry: topic "startLive:coreAPI", key
// "join_live_success" or "join_live_failure", and the outcome pairs of the
// answer. A refusal by the server counts as a failure.
class YqJoinLiveReport {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    YqJoinLiveReport() = delete;

    static YqBackendModel::YqLinkReportInfoParam Info(bool bSuccess);
    // ("code", "0"), ("msg", "SUCCESS") when ok; else "code", "msg",
    // "bizCode" and "requestId" of the answer as JSON texts ("" when absent).
    static Pairs OutcomePairs(bool ok, const json11::Json &response);
    // Posts the synchronous client's report body on the caller's thread.
    static bool SendSync(YqBackend &backend, bool ok, const json11::Json &response);
};
