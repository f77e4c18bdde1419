#pragma once

// Shared set-up of the room tests: the backend fixture with every route the
// room entry asks, the RTC and IM stand-ins reset, the room's identity in
// Cache, the business queues started once for the program (released at its
// end), the room logic reset with a recording view, and helpers that read
// the link reports the backend received.

#include "ApiTest.h"
#include "HostRoomView.h"
#include "ImSdkControl.h"
#include "RtcEngineControl.h"
#include "SanitizerSlowdown.h"
#include "YqAudienceRoutes.h"
#include "YqBusinessManager.h"
#include "YqClientConfigRoutes.h"
#include "YqCommunityRoutes.h"
#include "YqConnectMicRoutes.h"
#include "YqImLogic.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace yqtest {

constexpr const char *kReportPath = "/report/alive_information";

// Starts the business manager once; the program's end releases it.
class BusinessEnvironment : public testing::Environment {
public:
    static void Start() {
        static bool started = false;
        if (!started) {
            started = true;
            YqBusinessManager::GetInstance()->Init();
        }
    }
    void TearDown() override { YqBusinessManager::ReleaseInstance(); }
};

class RoomTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        yqbackend::AddClientConfigRoutes(m_server);
        yqbackend::AddCommunityRoutes(m_server);
        yqbackend::AddConnectMicRoutes(m_server);
        yqbackend::AddAudienceRoutes(m_server);
        ImSdkControl::Reset();
        RtcEngineControl::Reset();
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRoomConfigCache.strTrtcPcSdkAppId", std::string("1400000001"));
        cache->Set("YqRoomConfigCache.strTrtcPcSign", std::string("SIG-ROOM-1"));
        cache->Set("YqRoomConfigCache.nAliveMode", 0);
        BusinessEnvironment::Start();
        Room()->ResetLogicData();
        Room()->SetView(&m_view);
    }

    void TearDown() override {
        // Nothing of this test may reach the next one: a pending RTC entry is
        // called off, the engine's events and the queued tasks run out, then
        // the IM session ends.
        if (IYqRtc *rtc = GetRtcInstance()) {
            rtc->ExitRoom();
        }
        RtcEngineControl::WaitIdle();
        DrainQueues();
        if (YqImLogic *im = YqImLogic::GetInstance()) {
            im->UninitIm();
        }
        if (YqRoomLogic *room = Room()) {
            room->ResetLogicData();
        }
        Settle();
        ApiTest::TearDown();
    }

    static YqRoomLogic *Room() { return YqRoomLogic::GetInstance(); }

    // Runs the main thread's events until the backend has heard nothing for a
    // while: requests still looking up their host (through this thread) must
    // not be left behind at the program's exit.
    void Settle() {
        size_t last = m_server.Requests().size();
        auto quietSince = std::chrono::steady_clock::now();
        PumpUntil(
            [&] {
                const size_t now = m_server.Requests().size();
                if (now != last) {
                    last = now;
                    quietSince = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(500);
            },
            8000);
    }

    // Waits until every task queued so far on the four queues has run.
    static bool DrainQueues() {
        auto done = std::make_shared<std::atomic<int>>(0);
        YqBusinessManager *manager = YqBusinessManager::GetInstance();
        if (manager == nullptr) {
            return true;
        }
        const auto mark = [done] { ++*done; };
        manager->AddRoomExecuteTask(mark, "drain", YqCommonDef::TASK_EXEC_ALWAYS);
        manager->AddOBSExecuteTask(mark, "drain", YqCommonDef::TASK_EXEC_ALWAYS);
        manager->AddRtcExecuteTask(mark, "drain", YqCommonDef::TASK_EXEC_ALWAYS);
        manager->AddImExecuteTask(mark, "drain", YqCommonDef::TASK_EXEC_ALWAYS);
        return PumpUntil([done] { return done->load() == 4; }, 20000);
    }

    // "topic/key" of every link report the backend received, in arrival order.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const auto &request : m_server.RequestsFor(kReportPath)) {
            const json11::Json body = ParseBody(request);
            out.push_back(body["kpi_topic"].string_value() + "/" + body["kpi_key"].string_value());
        }
        return out;
    }
    size_t ReportCount(const std::string &topicKey) const {
        size_t n = 0;
        for (const std::string &report : Reports()) {
            n += report == topicKey ? 1 : 0;
        }
        return n;
    }
    // Waits (pumping events) until the report arrived count times.
    bool WaitReport(const std::string &topicKey, size_t count = 1, int timeoutMs = ScaledMs(10000)) {
        return PumpUntil([&] { return ReportCount(topicKey) >= count; }, timeoutMs);
    }
    // The custom and extra parameters of the last report with that topic and key.
    json11::Json LastReport(const std::string &topicKey) const {
        json11::Json last;
        for (const auto &request : m_server.RequestsFor(kReportPath)) {
            const json11::Json body = ParseBody(request);
            if (body["kpi_topic"].string_value() + "/" + body["kpi_key"].string_value() == topicKey) {
                last = body;
            }
        }
        return last;
    }

    HostRoomView m_view;
};

} // namespace yqtest
