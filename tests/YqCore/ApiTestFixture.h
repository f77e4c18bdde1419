#pragma once

// Shared set-up of the backend API family tests: the local test backend with
// the family routes, every host pointed at it, both clients initialised, the
// caller identity in Cache, and helpers that wait for requests and signals
// while the main thread's events run (host look-ups need them).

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

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace yqtest {

class ApiTest : public ::testing::Test {
protected:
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

    static void SetCacheIdentity() {
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRequestParamCache.strAppId", std::string("app1"));
        cache->Set("YqRequestParamCache.strAliveId", std::string("l_room1"));
        cache->Set("YqRequestParamCache.strUserId", std::string("u_teacher"));
        cache->Set("YqRequestParamCache.strToken", std::string("REQ-TOKEN-1"));
        cache->Set("YqRequestParamCache.strCV", std::string("Linux 6.1"));
        cache->Set("YqRequestParamCache.strDN", std::string("desk-7"));
        cache->Set("YqLoginCache.strToken", std::string("LOGIN-TOKEN-2"));
        cache->Set("YqLoginCache.strUnionId", std::string("union-u1"));
        cache->Set("YqLoginCache.nLumoUserId", -42);
        cache->Set("YqRoomConfigCache.strRoomId", std::string("3001"));
        cache->Set("YqRoomConfigCache.strUserId", std::string("u_room_teacher"));
        cache->Set("YqRoomConfigCache.strGroupId", std::string("@TGS#aroom1"));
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

    // Connects a signal to a recorder on the main thread; returns its log.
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

    yqbackend::BackendServer m_server{ServerOptions()};
    NetworkTestEnv m_env{m_server};
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace yqtest
