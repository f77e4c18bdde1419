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

    // Posts one link report to "report/alive_information" on the report
    // host and returns at once; the transfer's code arrives as
    // sigAliveLinkReport. A non-empty appId replaces the report's app id.
    void AliveLinkReport(const YqBackendModel::YqLinkReportInfoParam &info,
                         const std::vector<std::pair<std::string, std::string>> &params);
    void AliveLinkReport(const std::string &appId, const YqBackendModel::YqLinkReportInfoParam &info,
                         const std::vector<std::pair<std::string, std::string>> &params);

    // Asks the gateway for the room's current background; the answer
    // arrives as sigBackgroundInfo (0 and the "data" value as JSON text, or
    // the request's code and an empty text).
    void BackgroundInfo();

    // Seconds since the epoch at Init, 0 before.
    int64_t GetStartTime() const { return m_nStartTime; }

    static YqNetworkManager *sm_pInstance;

signals:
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
