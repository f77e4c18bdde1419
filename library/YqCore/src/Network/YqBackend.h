#pragma once

#include "YqBackendModel.h"
#include "YqCoreExport.h"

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

    // ---- Connect-mic ----

    // ---- Mix templates ----

    // ---- Room materials ----

    // ---- Login and account ----

    // ---- Client configuration ----

    // ---- Upload token and feedback ----

    // ---- Link check, web token and community ----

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
