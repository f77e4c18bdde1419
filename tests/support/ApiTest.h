#pragma once

// Shared fixture of the backend API family tests: the local test backend
// with the link-report, room and live routes, every host pointed at it
// (the H5 host over TLS, for labels under it), both backend clients
// initialised, the caller identity (a parameter) in the Cache, and helpers
// that wait for requests and signals while the main thread's events run
// (host look-ups need them).

#include "BackendServer.h"
#include "Cache.h"
#include "NetworkTestEnv.h"
#include "YqBackend.h"
#include "YqLinkReportRoutes.h"
#include "YqLiveRoomCache.h"
#include "YqLiveRoutes.h"
#include "YqNetworkManager.h"
#include "YqRoomRoutes.h"

#include <json11.hpp>

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace yqtest {

// The Cache members that make up the caller of a test.
struct ApiIdentity {
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, int>> numbers;

    // The room and live families: request, login and room members.
    static ApiIdentity Room() {
        return {{{"YqRequestParamCache.strAppId", "app1"},
                 {"YqRequestParamCache.strAliveId", "l_room1"},
                 {"YqRequestParamCache.strUserId", "u_teacher"},
                 {"YqRequestParamCache.strToken", "REQ-TOKEN-1"},
                 {"YqRequestParamCache.strCV", "Linux 6.1"},
                 {"YqRequestParamCache.strDN", "desk-7"},
                 {"YqLoginCache.strToken", "LOGIN-TOKEN-2"},
                 {"YqLoginCache.strUnionId", "union-u1"},
                 {"YqRoomConfigCache.strRoomId", "3001"},
                 {"YqRoomConfigCache.strUserId", "u_room_teacher"},
                 {"YqRoomConfigCache.strGroupId", "@TGS#aroom1"}},
                {{"YqLoginCache.nLumoUserId", -42}}};
    }

    // The stage families (connect-mic, templates, materials): request members.
    static ApiIdentity Stage() {
        return {{{"YqRequestParamCache.strAppId", "app-test"},
                 {"YqRequestParamCache.strAliveId", "l_test_alive"},
                 {"YqRequestParamCache.strUserId", "u-main-teacher"},
                 {"YqRequestParamCache.strToken", "SECRET-TOKEN-1"},
                 {"YqRequestParamCache.strCV", "Linux"},
                 {"YqRequestParamCache.strDN", "desk"}},
                {}};
    }
};

class ApiTest : public ::testing::Test {
protected:
    static constexpr const char *kGateway = "/_qt_client/";
    static constexpr const char *kReportPath = "/report/alive_information";

    explicit ApiTest(ApiIdentity identity = ApiIdentity::Room()) : m_identity(std::move(identity)) {}

    void SetUp() override {
        yqbackend::AddLinkReportRoutes(m_server);
        yqbackend::AddRoomRoutes(m_server);
        yqbackend::AddLiveRoutes(m_server);
        // The rush-start address is a label under the H5 host, over TLS.
        m_env.Set("H5Host", m_server.HttpsHost("h5.yq.localhost"));
        SetCacheIdentity();
        YqLiveRoomCache::GetInstance()->SaveLiveRoomUnionId("");
        YqNetworkManager::GetInstance()->Init();
        YqBackend::GetInstance()->Init();
    }

    void TearDown() override {
        // Reports and answers still on their way must not reach the next test.
        m_context.reset();
        PumpFor(50);
        YqLiveRoomCache::GetInstance()->SaveLiveRoomUnionId("");
    }

    void SetCacheIdentity() const {
        Cache *cache = Cache::GetInstance();
        for (const auto &member : m_identity.texts) {
            cache->Set(member.first, member.second);
        }
        for (const auto &member : m_identity.numbers) {
            cache->Set(member.first, member.second);
        }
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

    // Waits (running the main thread's events) until the path got count requests.
    std::vector<yqbackend::BackendRequest> WaitRequests(const std::string &path, size_t count) {
        EXPECT_TRUE(PumpUntil([&] { return m_server.CountFor(path) >= count; })) << path;
        return m_server.RequestsFor(path);
    }

    // The last request of a path, after waiting for count of them.
    yqbackend::BackendRequest Nth(const std::string &path, size_t count) {
        const auto requests = WaitRequests(path, count);
        return requests.size() >= count ? requests[count - 1] : yqbackend::BackendRequest();
    }

    static json11::Json ParseBody(const yqbackend::BackendRequest &request) {
        std::string err;
        return json11::Json::parse(request.strBody, err);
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

    // Connects a signal of the network manager to a slot run on the main thread.
    template <typename Signal, typename Slot> void OnSignal(Signal signal, Slot slot) {
        QObject::connect(YqNetworkManager::GetInstance(), signal, m_context.get(), slot);
    }

    // An answer the request layer gets from a path: replace the fixture.
    void Answer(const std::string &path, const yqbackend::BackendResponse &response) {
        m_server.Answer(path, response);
    }

    static yqbackend::BackendServer::Options ServerOptions() {
        yqbackend::BackendServer::Options options;
        options.extraCertNames = {"*.h5.yq.localhost"};
        return options;
    }

    const ApiIdentity m_identity;
    yqbackend::BackendServer m_server{ServerOptions()};
    NetworkTestEnv m_env{m_server};
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>(); // receiver on the main thread
};

} // namespace yqtest
