#pragma once

#include <string>

// The base address put in front of a backend request's path.
enum YqHostType : int {
    HOST_API = 0,         // "https://" + gateway host + "/_qt_client/"
    HOST_REPORT = 1,      // "https://" + report host + "/"
    HOST_H5 = 2,          // the H5 host name alone
    HOST_INTERACTIVE = 3, // "https://" + interactive host + "/"
    HOST_WECHAT_QR = 4,   // the outside QR-connect base
    HOST_FULL_URL = 5     // the path is the whole URL (synchronous core only)
};

// Result codes of backend requests: the first argument of every result signal.
enum YqApiRet : int {
    API_RET_OK = 0,
    API_RET_CURL_ERROR = 1,   // the transfer failed, also after the retry
    API_RET_HTTP_STATUS = 10, // status outside 200..299
    API_RET_NOT_JSON = 20,
    API_RET_SERVER_CODE = 30, // "code" is a number other than 0
    API_RET_BAD_FIELD = 31    // "code" or "data" missing, or a needed member missing or mistyped
};

// One request of the asynchronous backend client.
struct YqHttpRequestParams {
    // 2 = POST with the body; any other value = GET without a body.
    int nMethod = 2;
    int nHostType = HOST_API;
    bool bUseTestAppId = false;
    // Whole-request time-out in seconds; below 1 = the configured default.
    int nTimeout = 0;
    // Empty = the default user agent.
    std::string strUserAgent;
    // Empty = "application/json".
    std::string strContentType;
    // Appended to the base; may carry its own query.
    std::string strPath;
    std::string strBody;
};
