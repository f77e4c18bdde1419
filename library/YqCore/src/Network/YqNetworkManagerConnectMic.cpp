/*
 * Covers the connect-mic calls of YqNetworkManager: the user list, accepting and inviting a
 * student, joining and quitting the live, the auto-connect-mic state, switching a device and
 * fetching the invite-teacher links. Each method builds a JSON body, mostly from values read out
 * of the Cache singleton. It sends the body through the YqNetwork singleton and, in the callback,
 * reduces the transport code and the answer to one result that it emits on the matching signal.
 * Callbacks capture the caller's event tag and other arguments by value and echo them on the
 * signal, so a listener can tell which request an answer belongs to. GetConnectMicUserListSync is
 * the only blocking call here; it stores the list through YqConnectMicUserList instead of emitting
 * it.
 */
#include "YqNetworkManager.h"

#include "Cache.h"
#include "YqBackendHelpers.h"
#include "YqCommonQuery.h"
#include "YqConfig.h"
#include "YqConnectMicUserList.h"
#include "YqJoinLiveReport.h"
#include "YqNetwork.h"
#include "YqNumberText.h"
#include "YqRoomApiHelper.h"

// ---- Connect-mic ----

namespace connect_mic_api {

using yqbackendhelpers::CacheText;

// The get and the update auto-connect-mic calls share this body, so the update only adds "state".
// The user id comes from the request-param cache, the room id from the room-config cache, and "sw"
// is the client version.
json11::Json::object AutoConnectMicBody() {
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["user_id"] = CacheText("YqRequestParamCache.strUserId");
    body["wy_roomid"] = CacheText("YqRoomConfigCache.strRoomId");
    body["sw"] = YqConfig::kClientVersion;
    return body;
}

json11::Json Parse(const std::string &text) {
    std::string err;
    json11::Json json = json11::Json::parse(text, err);
    // A parse error gives a null Json, so callers can index the result without checking; json11
    // returns null for a member of a null or a missing key.
    return err.empty() ? json : json11::Json();
}

// A 2xx answer whose numeric "code" is not 0 is a refusal, not a success.
int RefusedOrTransportCode(int code, const std::string &body) {
    // A transport failure is passed on unchanged, and the body is not read.
    if (code != API_RET_OK) {
        return code;
    }
    const json11::Json answer = Parse(body);
    const json11::Json &serverCode = answer["code"];
    // For example {"code":3} gives API_RET_SERVER_CODE, while {"code":0} or an answer with no
    // numeric code gives API_RET_OK. An answer that does not parse has no numeric code, so it also
    // gives API_RET_OK.
    return serverCode.is_number() && serverCode.int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK;
}

// The switch answer carries the server's verdict in "code", "bizCode" and
// "msg"; msg is handed on whenever the three are readable.
int SwitchDeviceResult(int code, const std::string &body, std::string &msg) {
    // Cleared first so that every early return hands on an empty message.
    msg.clear();
    if (code != API_RET_OK) {
        return code;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(body, err);
    if (!err.empty()) {
        return API_RET_NOT_JSON;
    }
    // The checks run in order. A missing numeric "code" gives API_RET_SERVER_CODE before bizCode
    // and msg are looked at; for example {"code":0,"msg":"x"} with no bizCode gives
    // API_RET_BAD_FIELD and leaves msg empty.
    if (!json["code"].is_number()) {
        return API_RET_SERVER_CODE;
    }
    if (!json["bizCode"].is_number() || !json["msg"].is_string()) {
        return API_RET_BAD_FIELD;
    }
    msg = json["msg"].string_value();
    // msg is filled before the verdict, so a refusal such as {"code":5,"bizCode":1,"msg":"busy"}
    // gives API_RET_SERVER_CODE together with "busy".
    return json["code"].int_value() == 0 ? API_RET_OK : API_RET_SERVER_CODE;
}

// A refused or slow switch must not hold a pool thread for long.
constexpr int kSwitchDeviceTimeoutSec = 10;

} // namespace connect_mic_api

void YqNetworkManager::GetConnectMicUserList(bool bInit) {
    using namespace connect_mic_api;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::Post("_live_client/connect/connect_user_list", YqRoomApiHelper::CacheAliveApp()),
        [this, bInit](int code, const std::string &body) {
            json11::Json data;
            const bool ok = ValidBody(code, body, data);
            // Listeners get the serialized data only when ValidBody accepts the answer, otherwise
            // an empty text; bInit is echoed unchanged.
            emit sigGetConnectMicUserList(code, ok ? data.dump() : std::string(), bInit);
        });
}

bool YqNetworkManager::GetConnectMicUserListSync() {
    using namespace connect_mic_api;
    std::string body;
    // Blocks the calling thread. The list is not emitted; the method returns what
    // YqConnectMicUserList::Store returns.
    const int code = YqSingleton<YqNetwork>::GetInstance()->RequestSync(
        YqRoomApiHelper::Post("_live_client/connect/connect_user_list", YqRoomApiHelper::CacheAliveApp()), body);
    std::string err;
    const json11::Json json = json11::Json::parse(body, err);
    if (code != API_RET_OK || !err.empty()) {
        return false;
    }
    const json11::Json &serverCode = json["code"];
    // A missing or null "code" fails here, but a non-numeric one such as the text "0" passes,
    // because only a numeric code is compared with 0. "data" must also be present.
    if (serverCode.is_null() || (serverCode.is_number() && serverCode.int_value() != 0) || json["data"].is_null()) {
        return false;
    }
    return YqConnectMicUserList::Store(json["data"]);
}

void YqNetworkManager::AgreeStudentConnectMic(const std::string &strToUserId, const std::string &strEvent) {
    using namespace connect_mic_api;
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    // The sender's identity comes from the room-config cache; JoinLiveV2 reads the user id from
    // the request-param cache instead.
    body["from_user_id"] = CacheText("YqRoomConfigCache.strUserId");
    body["from_user_name"] = CacheText("YqRoomConfigCache.strWxNickname");
    body["from_user_avatar"] = CacheText("YqRoomConfigCache.strWxAvatar");
    body["to_user_id"] = strToUserId;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::Post("_live_client/connect/agree-applied", body),
        [this, strEvent](int code, const std::string &answer) {
            json11::Json data;
            // ValidBody's verdict is not used; the signal carries only the code and the caller's
            // event tag.
            ValidBody(code, answer, data);
            emit sigAgreeStudentConnectMic(code, strEvent);
        });
}

void YqNetworkManager::InviteConnect(const std::string &strBody, const std::string &strEvent) {
    using namespace connect_mic_api;
    // The caller builds strBody, and it is sent as it is.
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::PostText("_live_client/connect/invite_connect", strBody),
        [this, strEvent](int code, const std::string &answer) {
            // A 2xx answer with a nonzero numeric "code" reaches listeners as API_RET_SERVER_CODE.
            emit sigInviteConnect(RefusedOrTransportCode(code, answer), strEvent);
        });
}

void YqNetworkManager::JoinLiveV2(int nCallSource) {
    using namespace connect_mic_api;
    Cache *cache = Cache::GetInstance();
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["user_id"] = CacheText("YqRequestParamCache.strUserId");
    // The camera and mic states are read from the device cache when the request is built and are
    // sent as 1 or 0; can_switch_camera is always 1.
    body["camera_on"] = cache->GetBool("YqDeviceInfoCache.bCameraActive") ? 1 : 0;
    body["mic_on"] = cache->GetBool("YqDeviceInfoCache.bMicphoneActive") ? 1 : 0;
    body["can_switch_camera"] = 1;
    body["from_user_name"] = CacheText("YqRoomConfigCache.strWxNickname");
    body["from_user_avatar"] = CacheText("YqRoomConfigCache.strWxAvatar");
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(YqRoomApiHelper::Post("_live_client/v2/join_live", body),
                                                        [this, nCallSource](int code, const std::string &answer) {
                                                            json11::Json data;
                                                            const bool ok = ValidBody(code, answer, data);
                                                            // Only an accepted entry is a success, in the report as in
                                                            // the signal.
                                                            StandardApiReport(ok, Parse(answer),
                                                                              YqJoinLiveReport::Info(ok));
                                                            // The signal carries the code, not ok, and echoes
                                                            // nCallSource so the caller can tell which path
                                                            // started the join.
                                                            emit sigJoinLiveV2(code, nCallSource);
                                                        });
}

void YqNetworkManager::QuitLiveV2(const std::string &strTargetUserId, const std::string &strDestUserId,
                                  YqCommonDef::USER_ROLE_TPYE nDestUserType, const std::string &strEvent) {
    using namespace connect_mic_api;
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    // user_id is the caller's own id and target_user_id is the user who leaves. strDestUserId and
    // nDestUserType are never sent; they only go to the signal.
    body["user_id"] = CacheText("YqRoomConfigCache.strUserId");
    body["wy_roomid"] = CacheText("YqRoomConfigCache.strRoomId");
    body["target_user_id"] = strTargetUserId;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::Post("_live_client/v2/quit_live", body),
        [this, strDestUserId, nDestUserType, strEvent](int code, const std::string &answer) {
            json11::Json data;
            ValidBody(code, answer, data);
            emit sigQuitLiveV2(code, strDestUserId, nDestUserType, strEvent);
        });
}

void YqNetworkManager::GetAutoConnectMicState() {
    using namespace connect_mic_api;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::Post("_live_client/v2/get_auto_connect_mic_state", AutoConnectMicBody()),
        [this](int code, const std::string &answer) {
            json11::Json data;
            const bool ok = ValidBody(code, answer, data);
            // The state reaches listeners as serialized data, or as an empty text when ValidBody
            // rejects the answer.
            emit sigGetAutoConnectMicState(code, ok ? data.dump() : std::string());
        });
}

void YqNetworkManager::SetAutoConnectMicState(const std::string &strEvent) {
    using namespace connect_mic_api;
    json11::Json::object body = AutoConnectMicBody();
    // The state is read from the cache when the call is made, so the caller must store the wanted
    // value in bAutoConnectMicState first. It is sent as a JSON boolean.
    body["state"] = Cache::GetInstance()->GetBool("YqRoomConfigCache.bAutoConnectMicState");
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::Post("_live_client/v2/update_auto_connect_mic_state", body),
        [this, strEvent](int code, const std::string &answer) {
            json11::Json data;
            ValidBody(code, answer, data);
            emit sigSetAutoConnectMicState(code, strEvent);
        });
}

void YqNetworkManager::SwitchDeviceV3(const std::string &strBody, YqSwitchDeviceType eType, YqSwitchDeviceParam stParam,
                                      bool bCamera, const std::string &strEvent) {
    using namespace connect_mic_api;
    YqHttpRequestParams request = YqRoomApiHelper::PostText("_live_client/v3/switch_device", strBody);
    request.nTimeout = kSwitchDeviceTimeoutSec;
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        request, [this, eType, stParam, bCamera, strEvent](int code, const std::string &answer) {
            std::string msg;
            // The result and msg come from SwitchDeviceResult; eType, stParam, bCamera and
            // strEvent are echoed so the listener can apply or roll back the switch it asked for.
            const int ret = SwitchDeviceResult(code, answer, msg);
            emit sigSwitchDeviceV3(ret, msg, eType, stParam, bCamera, strEvent);
        });
}

void YqNetworkManager::GetInviteTeacherUrl() {
    using namespace connect_mic_api;
    json11::Json::object body = YqRoomApiHelper::CacheAliveApp();
    body["token"] = CacheText("YqRequestParamCache.strToken");
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(
        YqRoomApiHelper::Post("yq.base.get_invite_short_url/1.0.0", body), [this](int code, const std::string &answer) {
            json11::Json data;
            std::string inviteUrl;
            std::string wxCodeUrl;
            // If ValidBody fails, code keeps its value and both URLs stay empty. If it passes but
            // either URL is not a string, code becomes API_RET_BAD_FIELD and neither URL is handed
            // on.
            if (ValidBody(code, answer, data)) {
                if (data["invite_url"].is_string() && data["wx_code_url"].is_string()) {
                    inviteUrl = data["invite_url"].string_value();
                    wxCodeUrl = data["wx_code_url"].string_value();
                } else {
                    code = API_RET_BAD_FIELD;
                }
            }
            emit sigGetInviteTeacherUrl(code, inviteUrl, wxCodeUrl);
        });
}
