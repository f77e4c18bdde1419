#pragma once

// Shared fixture of the backend API family tests: the local test backend
// with a report route, every host on it, the request identity in the Cache,
// both backend clients initialised, and helpers to read what was sent.

#include "Cache.h"
#include "NetworkTestEnv.h"
#include "YqBackend.h"
#include "YqNetworkManager.h"

#include <json11.hpp>

#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yqtest {

class BackendApiTest : public ::testing::Test {
protected:
    static constexpr const char *kGateway = "/_qt_client/";
    static constexpr const char *kReportPath = "/report/alive_information";

    void SetUp() override {
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRequestParamCache.strAppId", std::string("app-test"));
        cache->Set("YqRequestParamCache.strAliveId", std::string("l_test_alive"));
        cache->Set("YqRequestParamCache.strUserId", std::string("u-main-teacher"));
        cache->Set("YqRequestParamCache.strToken", std::string("SECRET-TOKEN-1"));
        cache->Set("YqRequestParamCache.strCV", std::string("Linux"));
        cache->Set("YqRequestParamCache.strDN", std::string("desk"));
        m_server.Answer(kReportPath, yqbackend::BackendResponse::Envelope("{}"));
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
    }

    // The caller identity of the synchronous methods.
    static YqBackendModel::YqRequestParam Identity() {
        YqBackendModel::YqRequestParam param;
        param.strAppId = "app-sync";
        param.strAliveId = "l_sync_alive";
        param.strUserId = "u-sync";
        param.strSw = "3.8.0.2";
        param.strSv = "Linux";
        param.strDn = "desk";
        param.strToken = "SECRET-TOKEN-2";
        return param;
    }

    static std::string Gateway(const std::string &path) { return kGateway + path; }

    // Every body sent to a gateway path, in order.
    std::vector<std::string> Bodies(const std::string &path) const {
        std::vector<std::string> bodies;
        for (const auto &request : m_server.RequestsFor(Gateway(path))) {
            bodies.push_back(request.strBody);
        }
        return bodies;
    }

    // The last body sent to a gateway path, once it arrived ("" after 5 s).
    std::string LastBody(const std::string &path, size_t count = 1) const {
        const std::string full = Gateway(path);
        if (!PumpUntil([&] { return m_server.CountFor(full) >= count; }, 5000)) {
            return std::string();
        }
        return m_server.RequestsFor(full).back().strBody;
    }

    // The reports posted so far, parsed.
    std::vector<json11::Json> Reports() const {
        std::vector<json11::Json> reports;
        for (const auto &request : m_server.RequestsFor(kReportPath)) {
            std::string err;
            reports.push_back(json11::Json::parse(request.strBody, err));
        }
        return reports;
    }

    void PointGatewayAtNothing() {
        m_env.Set("GatewayHost", "refused.yq.localhost:1");
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
    }

    yqbackend::BackendServer m_server;
    NetworkTestEnv m_env{m_server};
    QObject m_context; // receiver of the signals on the main thread
};

} // namespace yqtest
