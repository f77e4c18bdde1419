/*
 * Sends the template, custom-template, sort and background requests to the gateway without
 * blocking, and reports each answer as a Qt signal. Each method builds a body (most from the
 * cached alive_id and app_id), hands it to the YqNetwork singleton and returns at once. The
 * callback runs later, checks the answer with ValidBody and emits a signal with the code. The
 * get-custom-template and background signals also carry the checked data, or an empty string when
 * the answer fails the check. Values passed in by the caller are copied into the callback and
 * emitted unchanged beside the code.
 */
#include "YqNetworkManager.h"

#include "Cache.h"
#include "YqCommonQuery.h"
#include "YqNetwork.h"
#include "YqNumberText.h"
#include "YqRoomApiHelper.h"

// ---- Mix templates ----

void YqNetworkManager::UpdateTemplateV2(const std::string &strBody) {
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::PostText("_live_client/v2/update_template", strBody),
        [this](int code, const std::string &answer) {
            json11::Json data;
            // The answer is checked through ValidBody, but receivers get only the code and none of
            // the parsed data.
            ValidBody(code, answer, data);
            emit sigUpdateTemplateV2(code);
        });
}

void YqNetworkManager::GetCurrentCustomTemplateV2(bool bOperateScene, bool bIsCheck) {
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::PostText("_live_client/v2/get_current_custom_template",
                                  json11::Json(YqRoomApiHelper::CacheAliveApp()).dump()),
        [this, bOperateScene, bIsCheck](int code, const std::string &answer) {
            json11::Json data;
            const bool ok = ValidBody(code, answer, data);
            // A failed check emits an empty string rather than partial data, so a receiver can
            // treat empty as no template.
            emit sigGetCurrentCustomTemplateV2(code, ok ? data.dump() : std::string(), bOperateScene, bIsCheck);
        });
}

void YqNetworkManager::UpdateCustomTemplateV2(const std::string &strUpdateCustomTemplateV2Data,
                                              const std::string &strUserId, const std::string &sharedUserId,
                                              int nPIPState, int nOperateScene, int nCurrentScene) {
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::PostText("_live_client/v2/update_custom_template", strUpdateCustomTemplateV2Data),
        [=](int code, const std::string &answer) {
            json11::Json data;
            ValidBody(code, answer, data);
            emit sigUpdateCustomTemplateV2(code, strUpdateCustomTemplateV2Data, strUserId, sharedUserId, nPIPState,
                                           nOperateScene, nCurrentScene);
        });
}

void YqNetworkManager::UpdateSort(const std::vector<std::string> &vecUserIds, const std::string &strSrcUserId,
                                  const std::string &strDestUserId) {
    // The body starts as alive_id and app_id, then gets the cached room id and the ordered user
    // ids.
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["wy_roomid"] = Cache::GetInstance()->GetString("YqRoomConfigCache.strRoomId");
    // The array keeps the order of vecUserIds, and that order is the sort being sent; an empty
    // vector sends an empty array.
    body["user_ids"] = json11::Json::array(vecUserIds.begin(), vecUserIds.end());
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::PostText("_live_client/update_sort", json11::Json(body).dump()),
        [this, strSrcUserId, strDestUserId](int code, const std::string &answer) {
            json11::Json data;
            ValidBody(code, answer, data);
            emit sigUpdateSort(code, strSrcUserId, strDestUserId);
        });
}

// ---- Room materials ----

void YqNetworkManager::BackgroundInfo() {
    // Before Init the gateway is not known yet: nothing is sent. Room entry
    // asks for the background whether or not the client was initialised.
    if (m_nStartTime == 0) {
        // The guard emits the same code as a failed transport, with no data, so receivers need
        // only one failure path.
        emit sigBackgroundInfo(API_RET_CURL_ERROR, std::string());
        return;
    }
    Cache *cache = Cache::GetInstance();
    // Only the path and body are set here; every other request field keeps its YqHttpRequestParams
    // default.
    YqHttpRequestParams request;
    request.strPath = "_live_client/background_info";
    request.strBody =
        json11::Json(json11::Json::object{{"alive_id", cache->GetString("YqRequestParamCache.strAliveId")},
                                          {"app_id", cache->GetString("YqRequestParamCache.strAppId")}})
            .dump();
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(request, [this](int code, const std::string &answer) {
        json11::Json data;
        const bool ok = ValidBody(code, answer, data);
        emit sigBackgroundInfo(code, ok ? data.dump() : std::string());
    });
}
