#pragma once

#include "YqBackendModel.h"
#include "YqCommonDef.h"
#include "YqCoreExport.h"
#include "YqHttpRequestParams.h"
#include "YqSingleton.h"

#include <json11.hpp>

#include <QObject>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The backend client whose results arrive as Qt signals. Each API method
// builds a request, queues it on the request layer's pool and returns; the
// answer is checked against the envelope {"code", "msg", "data",
// "requestId"} and reported by the method's signal, whose first argument is
// a YqApiRet code. Signals are emitted on pool threads (the synchronous
// methods emit on the caller's thread) and reach receivers queued in their
// own thread, so every argument type is a registered meta type.
class YQCORE_API YqNetworkManager : public QObject, public YqSingleton<YqNetworkManager> {
    Q_OBJECT
    friend class YqSingleton<YqNetworkManager>;
    friend class YqNetworkManagerTester;

public:
    static YqNetworkManager *GetInstance() { return YqSingleton<YqNetworkManager>::GetInstance(); }

    // Creates the request layer on this thread (the owner of lookups and the
    // refresh timer; it must run a Qt event loop) and records the start time.
    void Init();
    void ErrorReport(const std::string &strType, const std::string &strMsg);

    // Seconds since the epoch at Init, 0 before.
    int64_t GetStartTime() const { return m_nStartTime; }

    // ---- Link reports ----

    // Posts one link report to "report/alive_information" on the report
    // host and returns at once; the transfer's code arrives as
    // sigAliveLinkReport. A non-empty appId replaces the report's app id.
    void AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                         const std::vector<std::pair<std::string, std::string>> &params);
    void AliveLinkReport(const std::string &appId, const YqBackendModel::YqLinkReportInfoParam &info,
                         const std::vector<std::pair<std::string, std::string>> &params);
    // Reports a backend call's outcome: ("code", "0"), ("msg", "SUCCESS")
    // when ok, else the answer's "code", "msg", "bizCode" and "requestId".
    void StandardApiReport(bool bOk, const json11::Json &response, const YqBackendModel::YqLinkReportInfoParam &info);

    // ---- Room entry and room information ----

    // Enters the backend room; reports the outcome, then sigEnterRoom.
    void EnterRoom();
    // sigLeaveLiveRoom: the transfer's code, 30 when the answer refuses.
    void LeaveLiveRoom(const std::string &strRequestUnionId);
    // sigGetAdditionalLiveRoomInfoV3 with the text of the answer's "data".
    void GetAdditionalLiveRoomInfoV3();
    void GetMivoraErrConfig();
    // On the calling thread: 0 when the lecturer changed; else 1 or 10
    // (transfer), -3 (empty answer), -2 (not JSON), -1 (no numeric "code")
    // or the server's code, with its message in strMsg.
    int ChangeLecturerSync(std::string &strMsg);
    void SetCurrentTeacher(const std::string &strRequestUnionId, bool bInit);
    // On the calling thread, with a report; results as ChangeLecturerSync.
    int SetCurrentTeacherSync(const std::string &strRequestUnionId);
    // Asks "https://<app id>.<H5 host>/_alive/client/to_rush_start_live"
    // with the caller's body. The app id must be a DNS label and the H5 host
    // the configured one: the request carries the login token.
    void GetCanRushStartLive(const std::string &strBody, const std::string &strAppId, const std::string &strH5Host);
    // sigManualStop: the transfer's code, 30 when the answer refuses.
    void ManualStop(std::string strBody);
    void GetRoomShareURL(bool bInit);
    void GetRetweetList();

    // ---- Live start, stop and push state ----

    // The caller's body; sigStartLive carries (0, the server's code) for an
    // answer, (20, 1) for one that is not JSON, (1 or 10, 1) otherwise.
    void StartLive(const std::string &strBody);
    // On the calling thread: 0 when the live started; else -3 (no answer),
    // -2 (not JSON), -1 (no numeric "code") or the server's code.
    int StartLiveSync(std::string &strMsg);
    // sigStopLive: the transfer's code, 30 when the answer refuses.
    void StopLive(const std::string &strRequestUnionId);
    void GetLiveRoomPushState(int nCallSource);
    // On the calling thread: -3 when the transfer failed, else 0 or the
    // answer's "data"."code"; nPushState is written only when a numeric
    // push state arrived.
    int GetLiveRoomPushStateSync(int &nPushState);
    void UpdateQuality(const std::string &strRoomId, int nVideoByterate, int nVideoFramerate);
    void UpdateQuality(const YqVideoProfile &profile);

    // ---- Audience counters ----

    // The room's heat (interactive host, GET "_thumbs/heat"): sigGetLiveRoomHotValue
    // with (0, heat) or (code, -1).
    void GetLiveRoomHotValue();
    // Like count and like switch of the room (interactive host,
    // "_thumbs/thumb_count"): sigGetLiveRoomLikeValue with (0, count, switch)
    // or (code, -1, false).
    void GetLiveRoomLikeValue();
    // Students online, on the calling thread: sigGetOnlineUserListSync with the
    // server's code and the total, emitted there; nothing after a failed
    // request or an unreadable answer. The second form asks the count of the
    // room's group and stays silent on any non-zero server code.
    void GetOnlineUserListSync();
    void GetOnlineUserListV2Sync();

    // ---- Connect-mic ----
    // The connect-mic users: the caller's flag comes back with the "data" text.
    void GetConnectMicUserList(bool bInit);
    // Refreshes the connect-mic users of the live-room cache on the calling
    // thread; false when the answer is missing, refused or unreadable.
    bool GetConnectMicUserListSync();
    void AgreeStudentConnectMic(const std::string &strToUserId, const std::string &strEvent);
    // Sends the caller's body text unchanged.
    void InviteConnect(const std::string &strBody, const std::string &strEvent);
    // The local teacher takes the stage; also sends the join-live link report.
    void JoinLiveV2(int nCallSource);
    // strTargetUserId leaves the stage; the other three values only come back.
    void QuitLiveV2(const std::string &strTargetUserId, const std::string &strDestUserId,
                    YqCommonDef::USER_ROLE_TPYE nDestUserType, const std::string &strEvent);
    void GetAutoConnectMicState();
    // Sends the state stored in "YqRoomConfigCache.bAutoConnectMicState".
    void SetAutoConnectMicState(const std::string &strEvent);
    // Sends the caller's body text unchanged; the other values come back.
    void SwitchDeviceV3(const std::string &strBody, YqSwitchDeviceType eType, YqSwitchDeviceParam stParam, bool bCamera,
                        const std::string &strEvent);
    void GetInviteTeacherUrl();

    // ---- Mix templates ----
    // Sends the caller's body text unchanged.
    void UpdateTemplateV2(const std::string &strBody);
    // The current custom template's "data" text comes back with both flags.
    void GetCurrentCustomTemplateV2(bool bOperateScene, bool bIsCheck);
    // Sends the caller's body text; it and the other five values come back
    // in the signal, so that a failed update can be retried.
    void UpdateCustomTemplateV2(const std::string &strUpdateCustomTemplateV2Data, const std::string &strUserId,
                                const std::string &sharedUserId, int nPIPState, int nOperateScene, int nCurrentScene);
    // The cameras' order; the two user ids only come back in the signal.
    void UpdateSort(const std::vector<std::string> &vecUserIds, const std::string &strSrcUserId,
                    const std::string &strDestUserId);

    // ---- Room materials ----
    // The room's background; the "data" text comes back unread.
    void BackgroundInfo();

    // ---- Login and account ----

    // Sends an SMS code to the phone: sigGetPhoneVerificationCode. Returns 0.
    int GetPhoneVerificationCode(const std::string &strPhone, const std::string &strNationCode);
    // Logs in with type "1" and an SMS code or type "2" and a password:
    // sigPhoneNumberLogin with the token, which is also kept as
    // "YqLoginCache.strToken". Returns 0. The token still needs TrainingLogin.
    int PhoneNumberLogin(const std::string &strPhone, const std::string &strType, const std::string &strCodeOrPassword);
    // Confirms a token on the calling thread. On code 0 the account goes into
    // the "YqLoginCache." keys and "login.dat"; sigTrainingLogin with 0, 30
    // (not confirmed yet: the caller polls again, a bounded number of times)
    // or 31, emitted before the call returns.
    void TrainingLogin(const std::string &strToken);
    // The WeChat authorisation page and the state of this login attempt, on
    // the calling thread: sigGetWeChatLoginQRCodeUrl. The app id is not sent.
    void GetWeChatLoginQRCodeUrl(const std::string &strAppId);
    // The WeCom QR code and its token, on the calling thread:
    // sigGetWxWorkLoginQRCodeUrl. A non-empty app id leads the query.
    void GetWxWorkLoginQRCodeUrl(const std::string &strAppId);
    // Gives up the token of "YqLoginCache.strToken" (read now): sigLogout with
    // 0, the transfer's code (1, 10), 20 for an answer that is not JSON, or 30
    // when the server refused.
    void Logout();

    // ---- Client configuration ----
    // Version check; sigCheckUpdateInfo echoes bInit.
    void CheckUpdateInfo(const std::string &strDeviceName, bool bInit);
    void GetWelcomeParam(const std::string &strDeviceName, const std::string &strClientVersion);
    void GetAboutConfig();
    void GetUserSettingConfig();
    // The settings text is sent parsed; text that does not parse goes as null.
    void SetUserSettingConfig(const std::string &strSettingJson);
    // Stores the answer's beauty configuration into the beauty families.
    void GetUserBeautyConfig();
    // Sends the beauty configuration built from the beauty families.
    void SetUserBeautyConfig(YqSetBeautyConfigType eType);
    // Stores the list in "YqScreenShareSilenceSoftList.jsonSoftList"; no signal.
    void GetScreenShareSoftList();
    void GetToolsInfo();
    void GetPosition();

private:
    // Queues a gateway POST; the handler gets the envelope check's code and,
    // when that is 0, the answer's "data". Shared by the configuration,
    // upload and community families.
    // Handler: void (int nCode, const json11::Json &jsonData).
    template <typename Handler>
    void QueueEnvelopeRequest(const char *path, const std::string &strBody, bool bUseTestAppId, Handler handler);

public:
    // ---- Upload token and feedback ----
    // Temporary upload credentials; the two texts are echoed, not sent.
    void GetCosToken(const std::string &strTimestamp, const std::string &strLocalPath);
    void GetFeedbackQuestionNew();
    // sigSendFeedback: 0 when the server took the feedback, else the
    // transfer's code (1, 10), 20 (not JSON) or 30 (server code not 0).
    void SendFeedback(const std::string &strBody);

    // ---- Link check, web token and community ----
    void CheckUrl(const std::string &queryContent, const std::string &appId);
    void GetH5KoToken();
    void AliveJumpCommunity(const std::string &communityId);
    void GetAliveCommunityInfo();
    // On the calling thread. True when the transfer worked and the answer
    // neither carries an error code nor says the room is unbound; the id is
    // written only when one was found.
    bool GetAliveCommunityInfoSync(std::string &communityId);

    static YqNetworkManager *sm_pInstance;

signals:
    // Most signals carry 0, 1, 10, 20, 30 or 31. Exceptions:
    // sigInviteConnect, sigLeaveLiveRoom, sigManualStop and sigStopLive carry
    // the transfer's code, or 30 for a non-zero "code" in a 2xx answer;
    // sigLogout and sigSetUserBeautyConfig as they, and 20 for a 2xx answer
    // that is not JSON;
    // sigStartLive carries 0 and the server's code (20: not JSON, or the
    // transfer's code); sigSwitchDeviceV3 gives 30 for a missing or
    // non-numeric "code" and for a refusal, 31 for a missing "bizCode" or
    // "msg", else 0; sigGetOnlineUserListSync carries the server's code, only
    // when an answer was parsed; sigSendFeedback carries 0 only when the
    // server took the feedback.
    void sigGetUserBeautyConfig(int ret, const std::string &str);
    void sigAliveLinkReport(int ret);
    void sigErrorReport(int ret);
    void sigGetRoomShareURL(int ret, const std::string &strPageUrl, const std::string &strShortUrl,
                            const std::string &strLittleProgramQRcodeUrl, const std::string &strShortPageUrl,
                            bool bInit = false);
    void sigInviteConnect(int ret, const std::string &strEvent);
    void sigGetLiveRoomPushState(int ret, const int &nPushState, int nCallSource);
    void sigSwitchDeviceV3(int ret, const std::string &msg, YqSwitchDeviceType eType, YqSwitchDeviceParam stParam,
                           bool bCamera, const std::string &strEvent);
    void sigGetAdditionalLiveRoomInfoV3(int ret, const std::string &ResponseData);
    void sigGetConnectMicUserList(int ret, const std::string &ResponseData, bool bInit);
    void sigEnterRoom(int ret);
    void sigPhoneNumberLogin(int ret, int nErrCode, const std::string &strToken, const std::string &strErrorMsg);
    void sigGetPhoneVerificationCode(int ret, const std::string &strErrorMsg);
    void sigGetWxWorkLoginQRCodeUrl(int ret, const std::string &strQRCodeLoginUrl, const std::string &strToken);
    void sigGetWeChatLoginQRCodeUrl(int ret, const std::string &strWeChatLoginUrl, const std::string &strToken,
                                    const std::string &strErrorMsg);
    void sigJoinLiveV2(int ret, int nCallSource);
    void sigUpdateQuality(int ret);
    void sigUpdateTemplateV2(int ret);
    void sigStartLive(int ret, int nCode);
    void sigGetCanRushStartLive(int ret, bool bCanRashStart);
    void sigGetCurrentCustomTemplateV2(int ret, const std::string &ResponseData, bool bOperateScene,
                                       bool bIsCheck = false);
    void sigUpdateSort(int ret, const std::string &strSrcUserId, const std::string &strDestUserId);
    void sigUpdateCustomTemplateV2(int ret, const std::string &strUpdateCustomTemplateV2Data,
                                   const std::string &strUserId, const std::string &sharedUserId, int nPIPState,
                                   int nOperateScene, int nCurrentScene);
    void sigQuitLiveV2(int ret, const std::string &strDestUserId, YqCommonDef::USER_ROLE_TPYE nDestUserType,
                       const std::string &strEvent);
    void sigAgreeStudentConnectMic(int ret, const std::string &strEvent);
    void sigGetWelcomeParam(int ret, bool bAvailable, int nUploadLogSwitch, const std::string &strCnText,
                            const std::string &strEnText);
    void sigGetUserSettingConfig(int ret, const std::string &ResponseData);
    void sigSetUserSettingConfig(int ret);
    void sigSetCurrentTeacher(int ret, bool bInit);
    void sigSendFeedback(int ret);
    void sigBackgroundInfo(int ret, const std::string &strResponseData);
    void sigGetToolsInfo(int ret, const std::string &strToolsInfo);
    void sigStopLive(int ret);
    void sigGetH5KoToken(int ret, const std::string &strH5KoToken);
    void sigGetInviteTeacherUrl(int ret, const std::string &strInviteUrl, const std::string &strwxCodeUrl);
    void sigTrainingLogin(int ret);
    void sigSetAutoConnectMicState(int ret, const std::string &strEvent);
    void sigGetAutoConnectMicState(int ret, const std::string &strResponseData);
    void sigGetRetweetList(int ret, bool bShowTip);
    void sigGetFeedbackQuestionNew(int ret, const std::string &strBody);
    void sigLogout(int ret);
    void sigGetAliveCommunityInfo(int ret, const std::string &strCommunityID);
    void sigAliveJumpCommunity(int ret, const std::string &strCommunityURL);
    void sigGetLiveRoomHotValue(int ret, const int &nHeat);
    void sigGetLiveRoomLikeValue(int ret, int nLikeValue, bool bSwitch);
    void sigSetUserBeautyConfig(int ret, YqSetBeautyConfigType eType);
    void sigGetAboutConfig(int ret, const std::string &ResponseData);
    void sigGetMivoraErrConfig(int ret, const std::string &strType, const std::string &strLabelText,
                               const std::string &strBtnText, const std::string &strUrl);
    void sigCheckUrl(int ret, const std::string &strData);
    void sigCheckUpdateInfo(int ret, const std::string &strResponseResult, bool bInit);
    void sigLeaveLiveRoom(int ret);
    void sigManualStop(int ret);
    void sigGetPosition(int ret, const std::string &ResponseData);
    void sigGetCosToken(int ret, const std::string &ResponseData, const std::string &strTimestamp,
                        const std::string &strLocalPath);
    void sigGetOnlineUserListSync(int nCode, int nTotal);

private:
    explicit YqNetworkManager(QObject *parent = nullptr);
    ~YqNetworkManager() override;

    // Checks an answer against the envelope. nCode in: the request layer's
    // code; out: 0 with data = "data", or 1/10 unchanged, 20 (not JSON),
    // 30 ("code" not 0; data = "code"), 31 ("code" not a number, "data"
    // missing or null).
    static bool ValidBody(int &nCode, const std::string &strResp, json11::Json &jsonData);

    void LinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                    const std::vector<std::pair<std::string, std::string>> &params, const std::string &appId);

    int64_t m_nStartTime = 0;
};
