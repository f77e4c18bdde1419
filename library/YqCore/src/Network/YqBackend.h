#pragma once

#include "YqBackendModel.h"
#include "YqCoreExport.h"
#include "YqImMsgDef.h"
#include "YqLiveRoomCache.h"

#include <json11.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The synchronous backend client: every call blocks until the answer is in.
// Unlike the request layer it has no retry, no pinning, no proxy and no user
// agent, a fixed 8-second time-out and a common query of seven keys; it
// reads answers itself (raw mode, data hand-out, the whole answer on a
// server error, {"code": -4} on a time-out).
class YQCORE_API YqBackend {
public:
    static YqBackend *GetInstance();
    virtual ~YqBackend();
    YqBackend(const YqBackend &) = delete;
    YqBackend &operator=(const YqBackend &) = delete;

    // Chooses the environment from [Basic] BackendEnv and reads test_app_id.
    void Init();

    std::string GetAliveClientGatewayUrl() const { return m_strApiBase; }
    std::string GetAliveLinkReportUrl() const { return m_strReportBase; }
    std::string GetH5Url() const { return m_strH5Host; }
    std::string GetInteractiveUrl() const { return m_strInteractiveBase; }
    std::string GetTestAppId() const { return m_strTestAppId; }
    // Seconds since the epoch at Init, 0 before.
    int64_t GetStartTime() const { return m_nStartTime; }

    // The request core. True on success with out = the answer's "data" (or
    // {"data": text} in raw mode); false with out = the whole answer (server
    // code not 0), {"code": -4} (time-out) or unchanged.
    bool SendBackendRequestWithResponse(const YqBackendModel::RequestUrlParams &params, json11::Json &jsonOut);
    bool SendBackendRequestWithOutResponse(const YqBackendModel::RequestUrlParams &params);
    bool ErrorReport(const YqBackendModel::YqErrorReportParam &param);

    // ---- Link reports ----

    // Posts a link report on the calling thread (no token, no machine
    // facts, no common query); true when the request core succeeded.
    bool AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                         const std::vector<std::pair<std::string, std::string>> &params);
    bool AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info);
    // Reports a backend call's outcome, as YqNetworkManager::StandardApiReport.
    bool StandardApiReport(bool bOk, const json11::Json &response, const YqBackendModel::YqLinkReportInfoParam &info);

    // ---- Room entry and room information ----

    bool EnterRoom();
    bool LeaveLiveRoom(const YqBackendModel::YqRequestParam &param, const std::string &strUserId,
                       const std::string &strRequestUnionId);
    // Writes the room's identity and RTC keys into "YqRoomConfigCache.*".
    bool GetBasicLiveRoomInfoV3(const YqBackendModel::YqRequestParam &param);
    // Writes the room record and the background into the live-room cache.
    bool GetAdditionalLiveRoomInfoV3();
    // strMsg is left as it is.
    bool SetCurrentTeacher(const std::string &strRequestUnionId, std::string &strMsg);
    // Asks the rush-start address under the configured H5 host; the stored
    // app id must be a DNS label. bCanRushStart: "data"."is_successful" is 1.
    bool GetCanRushStartLive(bool &bCanRushStart);
    bool ManualStop(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqManualStopParam &stop);
    // Stores the share addresses in the live-room cache.
    bool GetRoomShareURL(const YqBackendModel::YqRequestParam &param);
    // bShowTip becomes true when a relay task is in state 0 or 1; it is
    // never set to false.
    bool GetRetweetList(const YqBackendModel::YqRequestParam &param, bool &bShowTip);

    // ---- Live start, stop and push state ----

    // The server's code (0 started), -1 answer without a numeric "code", -2
    // answer not JSON, -3 transfer failed, -4 time-out.
    int StartLive(const YqBackendModel::YqStreamParam &param, std::string &strMsg);
    bool StopLive(const YqBackendModel::YqStreamParam &param, const std::string &strRequestUnionId);
    // out: the answer's "data"; true when it is an object or array.
    bool GetLiveRoomPushState(json11::Json &out);
    bool UpdateQuality(const YqBackendModel::YqRequestParam &param,
                       const YqBackendModel::YqUpdateQualityParam &quality);

    // ---- Audience counters ----

    // Students online ("_live_client/online_user_list"; alive and app id from
    // the store): true with nTotal when "data" holds a numeric "total"; data
    // gets the request core's out value either way.
    bool GetOnlineUserList(int &nTotal, json11::Json &data);
    // The room's heat: nHeat is 0 unless "data" is a number.
    bool GetLiveRoomHotValue(const YqBackendModel::YqRequestParam &param, int &nHeat);
    // Like count and switch; each out value is written only when its member
    // is a text or a number. True when "data" is an object or array.
    bool GetLiveRoomLikeValue(const YqBackendModel::YqRequestParam &param, int &nLikeValue, bool &bSwitch);
    // Reports the heat in four parts, sent as one JSON text.
    bool ReportLiveRoomHotValue(const YqBackendModel::YqRequestParam &param,
                                const YqBackendModel::_YqLiveRoomHeatInfo &heatInfo);

    // ---- Connect-mic ----
    // Refreshes the connect-mic users of the live-room cache; false when the
    // request fails or "total" is not a number.
    bool GetConnectMicUserList();
    bool AgreeStudentConnectMic(const YqBackendModel::YqRequestParam &param, const YqIMCustomMsgData_t &msgData);
    // True only when the answer's "data" is an object or array.
    bool InviteConnect(const YqBackendModel::YqRequestParam &param, const YqIMCustomMsgData_t &msgData, int nSource);
    // Also posts the join-live link report.
    bool JoinLiveV2(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqJoinLiveParam &join);
    bool QuitLiveV2(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqQuitLiveParam &quit);
    // Stores a boolean "state" in "YqRoomConfigCache.bAutoConnectMicState".
    bool GetAutoConnectMicState(const YqBackendModel::YqRequestParam &param, const std::string &strRoomId);
    bool SetAutoConnectMicState(const YqBackendModel::YqRequestParam &param, const std::string &strRoomId, bool bState);
    bool SwitchDeviceV3(const YqBackendModel::YqRequestParam &param, const YqSwitchDeviceParam &device);
    // Reads the raw answer: true when "code" is 0; strMsg takes "msg" when
    // "bizCode" is 1, else keeps its value.
    bool SwitchDeviceV3(const YqBackendModel::YqRequestParam &param, const YqSwitchDeviceParam &device,
                        std::string &strMsg);
    // Stores the two invitation links in the live-room cache.
    bool GetInviteTeacherUrl(const YqBackendModel::YqRequestParam &param);

    // ---- Mix templates ----
    // "alive_id" and "app_id" come from the Cache's request parameters.
    bool UpdateTemplateV2(const YqBackendModel::YqUpdateTemplateParam &param);
    // Replaces the live-room cache's custom mix-stream record with the
    // backend's current template.
    bool GetCurrentCustomTemplateV2(const YqBackendModel::YqRequestParam &param);
    bool UpdateCustomTemplateV2(const YqBackendModel::YqRequestParam &param, const YqCustomMixStreamCache &mix);
    // Sends the text re-serialised; a text that is not JSON goes out as an
    // empty body.
    bool UpdateCustomTemplateV2(const std::string &strBody);
    // The retry of an asynchronous template update: the same body, posted on
    // the calling thread; the other five values only travel with it.
    bool UpdateCustomTemplateV2(const std::string &strBody, const std::string &strUserId,
                                const std::string &sharedUserId, int nPIPState, int nOperateScene, int nCurrentScene);
    bool UseCustomTemplateV2(const YqBackendModel::YqRequestParam &param);
    bool GetCustomMaterialStateV2(const YqBackendModel::YqRequestParam &param);
    bool UpdateCustomMaterialStateV2(const YqBackendModel::YqRequestParam &param, const char *szUserId, bool bState);
    bool UpdateSort(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqUpdateSortParam &sort);

    // ---- Room materials ----
    // Replaces the live-room cache's current background with the room's.
    bool BackgroundInfo(const YqBackendModel::YqRequestParam &param);
    bool BackgroundImageSave(const YqBackendModel::YqRequestParam &param,
                             const YqBackendModel::YqBackgroundImageSaveParam &image);
    bool BackgroundSave(const YqBackendModel::YqRequestParam &param,
                        const YqBackendModel::YqBackgroundSaveParam &background);
    bool BackgroundSet(const YqBackendModel::YqRequestParam &param,
                       const YqBackendModel::YqBackgroundSetParam &background);
    // Sends no body: the backend knows the user from the common query.
    bool ClearVirtualBgBeautyConfig(const YqBackendModel::YqRequestParam &param, int nType);
    bool CoursewareCreate(const YqBackendModel::YqRequestParam &param,
                          const YqBackendModel::YqCoursewareCreateParam &courseware);
    bool CoursewareDelete(const YqBackendModel::YqRequestParam &param, const char *szFileId, const char *szUserId);
    bool CoursewareUpdate(const YqBackendModel::YqRequestParam &param,
                          const YqBackendModel::YqCoursewareUpdateParam &courseware);
    bool UpdateUsingWhiteboard(const YqBackendModel::YqRequestParam &param,
                               const YqBackendModel::UpdateUsingWhiteboardParam &whiteboard);

    // ---- Login and account ----

    // Sends an SMS code to the phone; on failure the answer's "msg" (when a
    // text) goes to strErrorMsg.
    bool GetPhoneVerificationCode(const std::string &strPhone, std::string &strErrorMsg,
                                  const std::string &strNationCode);
    // Logs in with type "1" and an SMS code or type "2" and a password, then
    // confirms the token once (the confirmation's result is not used). True
    // when the answer held a token. nErrCode is left as it was.
    bool PhoneNumberLogin(const std::string &strPhone, const std::string &strType, const std::string &strCodeOrPassword,
                          int &nErrCode, std::string &strErrorMsg);
    // Confirms a token; writes nothing. False while a QR code is not scanned.
    bool TrainingLogin(const std::string &strToken);
    // The WeChat authorisation page and the state of this login attempt.
    bool GetWeChatLoginQRCodeUrl(std::string &strUrl, std::string &strToken, std::string &strErrorMsg);
    // The WeCom QR code and its token, by a transfer of its own.
    bool GetWxWorkLoginQRCodeUrl(std::string &strUrl, std::string &strToken);
    // Gives up the token; an empty token sends nothing and fails.
    bool Logout(const std::string &strToken);

    // ---- Client configuration ----
    // Fills the fields whose answer members have the right JSON type.
    bool CheckUpdateInfo(const YqSoftwareVersion::tagYqCheckUpdateParam &param,
                         YqSoftwareVersion::tagYqSoftVersion &version);
    // Stores the answer in the welcome record of YqCommonCache.
    bool GetWelcomeParam(const YqBackendModel::YqRequestParam &param);
    // Appends (name, url) pairs; stops with false at the first bad element.
    bool GetAboutConfig(std::vector<std::pair<std::string, std::string>> &about);
    bool GetUserSettingConfig(const YqBackendModel::YqRequestParam &param);
    bool SetUserSettingConfig(const YqBackendModel::YqRequestParam &param);
    // The whole answer (code, msg and data) as text.
    bool GetToolsInfo(const YqBackendModel::YqRequestParam &param, std::string &strToolsInfo);

    // ---- Upload token and feedback ----
    // Temporary upload credentials. True only with a credentials object;
    // each out-parameter is written only from a member that is a string.
    bool GetCosToken(std::string &strRegion, std::string &strBucket, int64_t &nAppId, std::string &strTmpSecretKey,
                     std::string &strTmpSecretId, std::string &strSessionToken, std::string &strGroupImgPath);
    // Appends the catalogue; on a failed request the default one of the UI
    // texts (and still returns false).
    bool GetFeedbackQuestionNew(const YqBackendModel::YqRequestParam &param,
                                std::vector<YqBackendModel::FeedbackBackendData> &out);
    bool GetFeedbackQuestion(const YqBackendModel::YqRequestParam &param, std::vector<std::string> &out);
    // True when the server took the feedback (answer is JSON without an
    // error code).
    bool SendFeedback(const YqBackendModel::YqRequestParam &param, const std::string &strBody);

    // ---- Link check, web token and community ----
    bool CheckUrl(const std::string &queryContent, const std::string &token, std::string &data);
    bool GetH5KoToken(const YqBackendModel::YqRequestParam &param, std::string &token);
    // Stores the community page address in the live-room cache's room record.
    bool AliveJumpCommunity(const char *communityId);
    // True exactly when an id was written.
    bool GetAliveCommunityInfo(std::string &communityId);

    static constexpr int kTimeoutCode = -4;

private:
    YqBackend();

    std::string BuildUrl(const YqBackendModel::RequestUrlParams &params) const;
    // Before Init there is no base address: the path alone would be looked
    // up as a host name. True (logged) when a request of the path must not go.
    bool RefusedBeforeInit(const std::string &strPath) const;

    std::string m_strApiBase;
    std::string m_strReportBase;
    std::string m_strH5Host;
    std::string m_strInteractiveBase;
    std::string m_strWeChatQrBase;
    std::string m_strTestAppId;
    int64_t m_nStartTime = 0;

    static YqBackend *sm_pInstance;
    static std::mutex sm_createMutex;
};
