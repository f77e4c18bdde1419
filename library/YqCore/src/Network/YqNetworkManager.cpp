/*
 * Holds the manager's shared setup and its envelope check. The constructor registers the argument
 * types of the signals so they can be queued to receivers on other threads. Init starts the
 * request layer before stamping the start time. ValidBody turns a request-layer code and raw
 * answer text into an API_RET code and the answer's data.
 */
#include "YqNetworkManager.h"

#include "YqCommonQuery.h"
#include "YqHandOff.h"
#include "YqNetwork.h"
#include "YqNumberText.h"

#include <QMetaType>

#include <ctime>

YqNetworkManager::YqNetworkManager(QObject *parent) : QObject(parent) {
    yqhandoff::RegisterMetaType<YqSetBeautyConfigType>("YqSetBeautyConfigType");
    yqhandoff::RegisterMetaType<YqSwitchDeviceType>("YqSwitchDeviceType");
    yqhandoff::RegisterMetaType<YqCommonDef::USER_ROLE_TPYE>("YqCommonDef::USER_ROLE_TPYE");
    yqhandoff::RegisterMetaType<YqCommonDef>("YqCommonDef");
    yqhandoff::RegisterMetaType<YqSwitchDeviceParam>("YqSwitchDeviceParam");
    yqhandoff::RegisterMetaType<std::string>("std::string");
}

YqNetworkManager::~YqNetworkManager() = default;

void YqNetworkManager::Init() {
    YqSingleton<YqNetwork>::GetInstance()->Init();
    m_nStartTime = static_cast<int64_t>(std::time(nullptr));
}

void YqNetworkManager::ErrorReport(const std::string &, const std::string &) {}

// Checks run in order and stop at the first failure, so a transfer error passes out unchanged. For
// example, code 0 with {"code":5} ends as API_RET_SERVER_CODE with jsonData set to 5, while
// {"code":0} with no "data" ends as API_RET_BAD_FIELD.
bool YqNetworkManager::ValidBody(int &nCode, const std::string &strResp, json11::Json &jsonData) {
    // Cleared first, so a failing call never leaves the caller's earlier data in place.
    jsonData = json11::Json();
    if (nCode != API_RET_OK) {
        return false;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(strResp, err);
    if (!err.empty()) {
        nCode = API_RET_NOT_JSON;
        return false;
    }
    const json11::Json &code = json["code"];
    if (!code.is_number()) {
        nCode = API_RET_BAD_FIELD;
        return false;
    }
    if (code.int_value() != 0) {
        nCode = API_RET_SERVER_CODE;
        jsonData = code;
        return false;
    }
    if (json["data"].is_null()) {
        nCode = API_RET_BAD_FIELD;
        return false;
    }
    jsonData = json["data"];
    return true;
}
