#include "YqNetworkManager.h"

#include "Cache.h"
#include "YqNetwork.h"

#include <QMetaType>

#include <ctime>

YqNetworkManager *YqNetworkManager::sm_pInstance = YqSingleton<YqNetworkManager>::GetInstance();

YqNetworkManager::YqNetworkManager(QObject *parent) : QObject(parent) {
    qRegisterMetaType<YqSetBeautyConfigType>("YqSetBeautyConfigType");
    qRegisterMetaType<YqSwitchDeviceType>("YqSwitchDeviceType");
    qRegisterMetaType<YqCommonDef::USER_ROLE_TPYE>("YqCommonDef::USER_ROLE_TPYE");
    qRegisterMetaType<YqCommonDef>("YqCommonDef");
    qRegisterMetaType<YqSwitchDeviceParam>("YqSwitchDeviceParam");
    qRegisterMetaType<std::string>("std::string");
}

YqNetworkManager::~YqNetworkManager() = default;

void YqNetworkManager::Init() {
    YqSingleton<YqNetwork>::GetInstance()->Init();
    m_nStartTime = static_cast<int64_t>(std::time(nullptr));
}

void YqNetworkManager::ErrorReport(const std::string &, const std::string &) {}

bool YqNetworkManager::ValidBody(int &nCode, const std::string &strResp, json11::Json &jsonData) {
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

void YqNetworkManager::BackgroundInfo() {
    // Before Init the gateway is not known yet: nothing is sent.
    if (m_nStartTime == 0) {
        emit sigBackgroundInfo(API_RET_CURL_ERROR, std::string());
        return;
    }
    Cache *cache = Cache::GetInstance();
    json11::Json::object body;
    body["alive_id"] = cache->GetString("YqRequestParamCache.strAliveId");
    body["app_id"] = cache->GetString("YqRequestParamCache.strAppId");
    YqHttpRequestParams request;
    request.nMethod = 2;
    request.nHostType = HOST_API;
    request.strPath = "_live_client/background_info";
    request.strBody = json11::Json(body).dump();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int code, const std::string &response) {
        json11::Json data;
        const bool valid = ValidBody(code, response, data);
        emit sigBackgroundInfo(code, valid ? data.dump() : std::string());
    });
}
