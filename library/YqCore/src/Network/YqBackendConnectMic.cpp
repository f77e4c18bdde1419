/*
 * Implements the connect-mic calls. Most bodies start from AppAndAlive(param) and add
 * call-specific user fields before going through PostRequest. Calls either ignore "data"
 * (WithOutResponse) or check its shape. Two builders are shared: AutoConnectMicBody for the
 * get/set auto-state pair and SwitchBody for both SwitchDeviceV3 overloads. Results land in Cache
 * (auto-connect state), in YqLiveRoomCache (invitation links) or go through
 * YqConnectMicUserList::Store.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendHelpers.h"
#include "YqBackendLog.h"
#include "YqConnectMicUserList.h"
#include "YqHttpRequestParams.h"
#include "YqJoinLiveReport.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"
#include "YqUtils.h"

using yqbackendhelpers::AppAndAlive;
using yqbackendhelpers::CacheText;
using yqbackendhelpers::IsContainer;
using yqbackendhelpers::PostRequest;

// ---- Connect-mic ----

namespace connect_mic_sync {

// Shared by the get and set calls, so both address the same user and room. user_id and sw come
// from param, the room id from the argument; SetAutoConnectMicState then adds "state".
json11::Json::object AutoConnectMicBody(const YqBackendModel::YqRequestParam &param, const std::string &strRoomId) {
    json11::Json::object body = AppAndAlive(param);
    body["user_id"] = param.strUserId;
    body["wy_roomid"] = strRoomId;
    body["sw"] = param.strSw;
    return body;
}

// user_id comes from device, not param. -1 means leave as is, so the key is omitted: nCameraOn 1
// with nMicOn -1 sends camera_on 1 and no mic_on.
json11::Json::object SwitchBody(const YqBackendModel::YqRequestParam &param, const YqSwitchDeviceParam &device) {
    json11::Json::object body = AppAndAlive(param);
    body["user_id"] = device.strUserId;
    body["target_user_id"] = device.strTargetUserId;
    if (device.nCameraOn != -1) {
        body["camera_on"] = device.nCameraOn;
    }
    if (device.nMicOn != -1) {
        body["mic_on"] = device.nMicOn;
    }
    return body;
}

} // namespace connect_mic_sync

// Takes no param and reads the alive and app ids from Cache's "YqRequestParamCache.*" keys.
bool YqBackend::GetConnectMicUserList() {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("获取连麦用户列表");
    const json11::Json::object body{{"alive_id", CacheText("YqRequestParamCache.strAliveId")},
                                    {"app_id", CacheText("YqRequestParamCache.strAppId")}};
    json11::Json out;
    if (!SendBackendRequestWithResponse(PostRequest("_live_client/connect/connect_user_list", body), out) ||
        !IsContainer(out)) {
        YQ_BACKEND_LOG_END("获取连麦用户列表", false);
        return false;
    }
    // When Store rejects the data, the call returns false without writing the end log line.
    if (!YqConnectMicUserList::Store(out)) {
        return false;
    }
    YQ_BACKEND_LOG_END("获取连麦用户列表", true);
    return true;
}

// Sender fields come from msgData's sender and to_user_id from its target. Only the request core's
// success counts.
bool YqBackend::AgreeStudentConnectMic(const YqBackendModel::YqRequestParam &param,
                                       const YqIMCustomMsgData_t &msgData) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("同意学员连麦申请");
    json11::Json::object body = AppAndAlive(param);
    body["from_user_id"] = msgData.strFromUserId;
    body["from_user_name"] = msgData.strFromUserName;
    body["from_user_avatar"] = msgData.strFromUserAvatar;
    body["to_user_id"] = msgData.strTargetUserId;
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/connect/agree-applied", body));
    YQ_BACKEND_LOG_END("同意学员连麦申请", ok);
    return ok;
}

// nSource and the connect mode go out unchanged. Success needs "data" to be an object or array,
// not only a sent request.
bool YqBackend::InviteConnect(const YqBackendModel::YqRequestParam &param, const YqIMCustomMsgData_t &msgData,
                              int nSource) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("邀请学员连麦");
    json11::Json::object body = AppAndAlive(param);
    body["source"] = nSource;
    body["from_user_id"] = msgData.strFromUserId;
    body["from_user_name"] = msgData.strFromUserName;
    body["from_user_avatar"] = msgData.strFromUserAvatar;
    body["invite_user_id"] = msgData.strTargetUserId;
    body["invite_user_name"] = msgData.strTargetUserName;
    body["invite_user_avatar"] = msgData.strTargetUserAvatar;
    body["connect_mode"] = msgData.nConnectMode;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(PostRequest("_live_client/connect/invite_connect", body), out) &&
                    IsContainer(out);
    YQ_BACKEND_LOG_END("邀请学员连麦", ok);
    return ok;
}

// user_id and the device flags come from join, not param. The return value is the request result
// alone.
bool YqBackend::JoinLiveV2(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqJoinLiveParam &join) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("真人上台");
    json11::Json::object body = AppAndAlive(param);
    body["user_id"] = join.strUserId;
    body["camera_on"] = join.nCameraOn;
    body["mic_on"] = join.nMicOn;
    body["can_switch_camera"] = join.nCanSwitchCamera;
    body["from_user_name"] = join.strFromUserName;
    body["from_user_avatar"] = join.strFromUserAvatar;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(PostRequest("_live_client/v2/join_live", body), out);
    YQ_LOG_INFO("真人上台结束（状态：%s）", ok ? "true" : "false");
    // The report runs on both outcomes and its result is discarded. On failure out holds the whole
    // answer, {"code": -4} on a time-out, or is left null.
    StandardApiReport(ok, out, YqJoinLiveReport::Info(ok));
    return ok;
}

// All three user and room values come from quit. The answer's "data" is not read.
bool YqBackend::QuitLiveV2(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqQuitLiveParam &quit) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("真人下台");
    json11::Json::object body = AppAndAlive(param);
    body["user_id"] = quit.strUserId;
    body["wy_roomid"] = quit.strRoomId;
    body["target_user_id"] = quit.strTargetUserId;
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/v2/quit_live", body));
    YQ_BACKEND_LOG_END("真人下台", ok);
    return ok;
}

// "state" must be a JSON bool. 1 or "true" fails and the cached state is left as it was.
bool YqBackend::GetAutoConnectMicState(const YqBackendModel::YqRequestParam &param, const std::string &strRoomId) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("获取自动连麦状态");
    json11::Json out;
    bool ok =
        SendBackendRequestWithResponse(
            PostRequest("_live_client/v2/get_auto_connect_mic_state", AutoConnectMicBody(param, strRoomId)), out) &&
        IsContainer(out) && out["state"].is_bool();
    if (ok) {
        Cache::GetInstance()->Set("YqRoomConfigCache.bAutoConnectMicState", out["state"].bool_value());
    }
    YQ_BACKEND_LOG_END("获取自动连麦状态", ok);
    return ok;
}

// The body is the getter's body plus "state". The cache is not updated here, so a later
// GetAutoConnectMicState is needed to refresh it.
bool YqBackend::SetAutoConnectMicState(const YqBackendModel::YqRequestParam &param, const std::string &strRoomId,
                                       bool bState) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("设置自动连麦状态");
    json11::Json::object body = AutoConnectMicBody(param, strRoomId);
    body["state"] = bState;
    const bool ok =
        SendBackendRequestWithOutResponse(PostRequest("_live_client/v2/update_auto_connect_mic_state", body));
    YQ_BACKEND_LOG_END("设置自动连麦状态", ok);
    return ok;
}

bool YqBackend::SwitchDeviceV3(const YqBackendModel::YqRequestParam &param, const YqSwitchDeviceParam &device) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("开关设备");
    const bool ok =
        SendBackendRequestWithOutResponse(PostRequest("_live_client/v3/switch_device", SwitchBody(param, device)));
    YQ_BACKEND_LOG_END("开关设备", ok);
    return ok;
}

// All three members must have the right type, or the call returns false and strMsg is kept. For
// example {"code":1,"bizCode":1,"msg":"x"} sets strMsg to "x" and returns false, while
// {"code":0,"bizCode":0,"msg":""} returns true with strMsg unchanged.
bool YqBackend::SwitchDeviceV3(const YqBackendModel::YqRequestParam &param, const YqSwitchDeviceParam &device,
                               std::string &strMsg) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("开关设备");
    YqBackendModel::RequestUrlParams request = PostRequest("_live_client/v3/switch_device", SwitchBody(param, device));
    request.bRawResponse = true;
    json11::Json out;
    const bool sent = SendBackendRequestWithResponse(request, out);
    json11::Json answer;
    YqUtils::FormatCustomResponseToJson(out, answer);
    bool ok = false;
    if (sent && IsContainer(answer) && answer["code"].is_number() && answer["bizCode"].is_number() &&
        answer["msg"].is_string()) {
        if (answer["bizCode"].int_value() == 1) {
            strMsg = answer["msg"].string_value();
        }
        ok = answer["code"].int_value() == 0;
    }
    YQ_BACKEND_LOG_END("开关设备", ok);
    return ok;
}

// The token is added to the app and alive ids. On success a fresh YqInviteTeacherCache replaces
// the whole record, so older links are dropped.
bool YqBackend::GetInviteTeacherUrl(const YqBackendModel::YqRequestParam &param) {
    using namespace connect_mic_sync;
    YQ_BACKEND_LOG_BEGIN("获取讲师邀请链接");
    json11::Json::object body = AppAndAlive(param);
    body["token"] = param.strToken;
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(PostRequest("yq.base.get_invite_short_url/1.0.0", body), out) &&
                    IsContainer(out);
    if (ok) {
        YqInviteTeacherCache invite;
        // A missing or non-string "invite_url" leaves the record's default value in place.
        if (out["invite_url"].is_string()) {
            invite.strInviteUrl = out["invite_url"].string_value();
        }
        invite.strWxCodeUrl = out["wx_code_url"].string_value(); // "" when absent or not a string
        YqLiveRoomCache::GetInstance()->SetInviteTeacherCache(invite);
    }
    YQ_BACKEND_LOG_END("获取讲师邀请链接", ok);
    return ok;
}
