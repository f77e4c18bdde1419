#pragma once

// The envelope request that the API family files of YqNetworkManager share:
// the answer's "code" and "data" are checked (ValidBody) before the handler
// gets the resulting code and data.

#include "YqHttpRequestParams.h"
#include "YqNetwork.h"
#include "YqNetworkManager.h"
#include "YqSingleton.h"

#include <json11.hpp>

#include <string>

template <typename Handler>
void YqNetworkManager::QueueEnvelopeRequest(const char *path, const std::string &strBody, bool bUseTestAppId,
                                            Handler handler) {
    YqHttpRequestParams params;
    params.strPath = path;
    params.strBody = strBody;
    params.bUseTestAppId = bUseTestAppId;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [handler](int code, const std::string &resp) {
        json11::Json data;
        ValidBody(code, resp, data);
        handler(code, data);
    });
}
