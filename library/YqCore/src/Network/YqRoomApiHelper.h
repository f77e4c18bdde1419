#pragma once

#include "YqCoreExport.h"
#include "YqHttpRequestParams.h"

#include <json11.hpp>

#include <string>

// Rules shared by both backend clients' room, live and push-state methods.
class YQCORE_API YqRoomApiHelper {
public:
    YqRoomApiHelper() = delete;

    // "alive_id", "app_id" and "user_id" of YqRequestParamCache.
    static json11::Json::object CacheAu();
    // A POST of the body's JSON text to a gateway path.
    static YqHttpRequestParams Post(const std::string &strPath, const json11::Json &body);
    // "alive_id" and "app_id" of YqRequestParamCache.
    static json11::Json::object CacheAliveApp();
    // A POST of a body already in its text form.
    static YqHttpRequestParams PostText(const std::string &strPath, const std::string &strBody);

    // The parsed text, or null with the parser's error in strErr.
    static json11::Json Parse(const std::string &strText, std::string &strErr);
    static json11::Json Parse(const std::string &strText);

    // The result of a request whose answer needs no payload: the request
    // layer's code, but 30 when a 2xx answer carries a non-zero "code".
    static int TransportResult(int nRet, const std::string &strText);

    // The int result of a synchronous call from its 2xx answer: -3 empty,
    // -2 not a JSON object or array, -1 no numeric "code", else that code.
    // answer out: the parsed text (null when it does not parse).
    static int SyncResult(const std::string &strText, json11::Json &answer);

    // 1 to 63 letters, digits and inner hyphens: what may stand in front of
    // a configured host name.
    static bool IsDnsLabel(const std::string &strText);
    // "https://" + app id + "." + H5 host + "/_alive/client/to_rush_start_live".
    static std::string RushStartUrl(const std::string &strAppId, const std::string &strH5Host);

    // Whether a relay-task list holds a task in state 0 or 1 (a missing or
    // non-numeric state counts as 0). False for anything but an array.
    static bool HasOpenRelayTask(const json11::Json &data);

    static constexpr int kEmptyAnswer = -3;
    static constexpr int kNotJson = -2;
    static constexpr int kNoCode = -1;
    static constexpr const char *kRushStartPath = "_alive/client/to_rush_start_live";
};
