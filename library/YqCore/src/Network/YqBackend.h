#pragma once

#include "YqBackendModel.h"
#include "YqCoreExport.h"

#include <json11.hpp>

#include <cstdint>
#include <mutex>
#include <string>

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

    // ---- Room entry and room information ----

    // ---- Live start, stop and push state ----

    // ---- Audience counters ----

    // ---- Connect-mic ----

    // ---- Mix templates ----

    // ---- Room materials ----

    // ---- Login and account ----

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
