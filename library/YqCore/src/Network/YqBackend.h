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
