#pragma once

#include "YqBackendModel.h"
#include "YqCoreExport.h"

#include <json11.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The bodies of "report/alive_information" as the two backend clients write
// them. Every call reads Cache, the live-room cache's union id and, for the
// asynchronous body, the machine facts at that moment.
class YQCORE_API YqLinkReportBody {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    YqLinkReportBody() = delete;

    // The live-room union id once a room is entered, else the client's start
    // time in seconds.
    static std::string TraceId(int64_t nStartTime);

    // The asynchronous client's body: the login token, identity members,
    // caller pairs and a picture of the machine. A non-empty appId replaces
    // the stored app id.
    static json11::Json Async(const YqBackendModel::YqLinkReportInfoParam &info, const Pairs &pairs,
                              const std::string &appId, int64_t nStartTime);
    // The synchronous client's smaller body: no token, no machine facts.
    static json11::Json Sync(const YqBackendModel::YqLinkReportInfoParam &info, const Pairs &pairs, int64_t nStartTime);

    // A backend call's outcome as report pairs: ("code", "0"), ("msg",
    // "SUCCESS") when ok; else "code", "msg", "bizCode" and "requestId" of
    // the answer, each as its JSON text ("" when absent or null).
    static Pairs OutcomePairs(bool bOk, const json11::Json &response);

    static constexpr int kKpiClient = 15;
    static constexpr const char *kPath = "report/alive_information";
};
