#pragma once

// Shared set-up of the sharing tests: the engine context once per program
// (our plug-ins beside the program, Debian's image and media modules), the
// business queues, the local test backend behind both backend clients, the
// RTC stand-in, a room entered per test (scenes, preview logic, RTC entry,
// a recording room view) and a recording preview view.

#include "ApiTest.h"
#include "HostRoomView.h"
#include "IYqRtc.h"
#include "ObsTestSupport.h"
#include "RtcEngineControl.h"
#include "SanitizerSlowdown.h"
#include "SceneTestSupport.h"
#include "TempDir.h"
#include "YqAssetRoutes.h"
#include "YqBusinessManager.h"
#include "YqConnectMicRoutes.h"
#include "YqLiveRoomCache.h"
#include "YqMaterialRoutes.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"
#include "YqSceneManager.h"
#include "YqTemplateRoutes.h"

#include <json11.hpp>
#include <obs.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sharetest {

using scenetest::Log;

// The engine context and the business queues for the whole program.
class ShareEngine : public testing::Environment {
public:
    void SetUp() override {
        Log().Install();
        yqtest::EnsureApp();
        m_home = std::make_unique<ScopedConfigHome>();
        YqConfig::GetInstance()->Init();
        YqObsLogic::GetInstance()->StartupContext();
        ASSERT_EQ(0, YqObsLogic::GetInstance()->InitContext());
        YqBusinessManager::GetInstance()->Init();
    }

    void TearDown() override {
        YqBusinessManager::ReleaseInstance();
        // The RTC engine's frame threads end here, before the engine context
        // and the program's statics they deliver into.
        ReleaseRtcInstance();
        YqConfig::GetInstance()->Release();
        YqObsLogic::GetInstance()->ShutdownContext();
        YqObsLogic::Release();
        m_home.reset();
    }

private:
    std::unique_ptr<ScopedConfigHome> m_home;
};

// The room logic's RTC entry, which keeps the wrapper for the room's calls.
struct RoomAccess : YqRoomLogic {
    using YqRoomLogic::RtcEnterRoom;
};

// A preview view that records the calls the core library makes.
class RecordingPreview : public IYqPreview {
public:
    void Show() override {}
    void UpdateSharedControlPannel(YqCommonDef::_MATERIAL_SOURCE_TYPE type) override {
        Record("UpdateSharedControlPannel(" + std::to_string(int(type)) + ")");
    }
    void UpdateLayoutMode(YqCommonDef::_LAYOUT_MODE mode) override {
        Record("UpdateLayoutMode(" + std::to_string(int(mode)) + ")");
    }
    void ShowSwitchCourseFirstPagePop() override { Record("ShowSwitchCourseFirstPagePop"); }
    void NotifyUseFile(const YqCommonDef::tagSharedFileInfo &info) override {
        Record("NotifyUseFile(" + info.file_id + ")");
    }
    void NotifyStopShared() override { Record("NotifyStopShared"); }

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int Count(const std::string &call) const {
        int n = 0;
        for (const std::string &c : Calls()) {
            n += c == call ? 1 : 0;
        }
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    void Record(const std::string &call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class ShareTest : public yqtest::ApiTest {
protected:
    ShareTest() : yqtest::ApiTest(yqtest::ApiIdentity::Stage()) {}

    void SetUp() override {
        ApiTest::SetUp();
        yqbackend::AddMaterialRoutes(m_server);
        yqbackend::AddConnectMicRoutes(m_server);
        yqbackend::AddTemplateRoutes(m_server);
        RtcEngineControl::Reset();
        Log().Clear();
    }

    void TearDown() override {
        DrainObs();
        Preview()->Detach(&m_preview);
        Preview()->Detach(&m_layoutView);
        YqObsLogic::GetInstance()->LeaveRoom();
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
        YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(YqCurrentBackground());
        if (YqRoomLogic *room = Room()) {
            room->SetView(nullptr);
            room->ResetLogicData();
        }
        if (IYqRtc *rtc = GetRtcInstance()) {
            rtc->ExitRoom();
        }
        RtcEngineControl::WaitIdle();
        scenetest::HeldSources().clear();
        // The answers to this test's templates come while its backend lives:
        // one coming later would fail, be sent again to the next test's
        // backend and be counted in that test's log.
        SettleTemplates();
        ApiTest::TearDown();
    }

    static YqPreviewLogic *Preview() { return YqPreviewLogic::GetInstance(); }
    static YqRoomLogic *Room() { return YqRoomLogic::GetInstance(); }
    static YqObsHelperImpl *Helper() { return YqObsLogic::GetInstance()->GetObsHelper(); }

    // A room entered: its scenes, the preview logic prepared, the RTC entry
    // made (unless withRtc is false) and the room in state 2 with a view.
    void Enter(int aliveMode = 0, int roundTable = 1, bool mainTeacher = true, bool withRtc = true) {
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRoomConfigCache.nAliveMode", aliveMode);
        cache->Set("YqRoomConfigCache.nIsRoundTableOn", roundTable);
        cache->Set("YqRoomConfigCache.bIsMainTeacher", mainTeacher);
        cache->Set("YqRoomConfigCache.strUserId", std::string(kSelf));
        cache->Set("YqRoomConfigCache.strMainTeacherUserId", std::string(mainTeacher ? kSelf : kMainTeacher));
        cache->Set("YqRoomConfigCache.nPushState", 0);
        YqCurrentBackground background;
        background.strValue = "3355443";
        background.nType = 2;
        YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(background);
        // The preview logic first, as the user-interface program prepares it
        // before the room's scenes are built.
        Preview()->InitLogic();
        Preview()->ConnectSignals();
        YqObsLogic::GetInstance()->EnterRoom();
        Preview()->Attach(&m_preview, YqCommonDef::PREVIEW_MAIN);
        Preview()->Attach(&m_layoutView, YqCommonDef::PREVIEW_LAYOUT);
        Room()->ResetLogicData();
        if (withRtc) {
            void (YqRoomLogic::*enter)() = &RoomAccess::RtcEnterRoom;
            (Room()->*enter)();
        }
        Room()->SetView(&m_roomView);
        Room()->SetRoomState(ENTER_STATE_ENTERED);
        RtcEngineControl::WaitIdle();
        RtcEngineControl::ClearCalls();
    }

    // Waits until every task queued so far on the OBS queue has run.
    static bool DrainObs() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
            manager->AddOBSExecuteTask([done] { *done = true; }, "drain", YqCommonDef::TASK_EXEC_ALWAYS);
        } else {
            return true;
        }
        return yqtest::PumpUntil([done] { return done->load(); }, 30000);
    }

    // A picture file of one colour in the test's folder.
    std::string WritePng(const std::string &name, uint8_t r, uint8_t g, uint8_t b) {
        const std::string path = (m_files.path() / name).string();
        std::ofstream out(path, std::ios::binary);
        out << yqbackend::SolidPng(64, 36, r, g, b);
        return path;
    }

    static bool InShared(const std::string &name) {
        OBSScene scene = YqObsLogic::GetInstance()->GetSceneByName("shared_scene");
        return scene && obs_scene_find_source(scene, name.c_str()) != nullptr;
    }

    static OBSDataAutoRelease SettingsOf(const std::string &name) {
        OBSSourceAutoRelease source = obs_get_source_by_name(name.c_str());
        return source ? obs_source_get_settings(source) : nullptr;
    }

    static OBSDataAutoRelease PrivateOf(const std::string &name) {
        OBSScene scene = YqObsLogic::GetInstance()->GetSceneByName("shared_scene");
        obs_sceneitem_t *item = scene ? obs_scene_find_source(scene, name.c_str()) : nullptr;
        return item != nullptr ? obs_sceneitem_get_private_settings(item) : nullptr;
    }

    static bool ItemVisible(const std::string &name) {
        OBSScene scene = YqObsLogic::GetInstance()->GetSceneByName("shared_scene");
        obs_sceneitem_t *item = scene ? obs_scene_find_source(scene, name.c_str()) : nullptr;
        return item != nullptr && obs_sceneitem_visible(item);
    }

    // The last template body the client sent, by its request index: two
    // templates sent from different threads may arrive in either order
    // ("" when none).
    std::string LastTemplate() const {
        std::string last;
        int lastIndex = -1;
        for (const auto &request : m_server.RequestsFor(Gateway("_live_client/v2/update_custom_template"))) {
            std::string err;
            const int index = json11::Json::parse(request.strBody, err)["request_index"].int_value();
            if (index > lastIndex) {
                lastIndex = index;
                last = request.strBody;
            }
        }
        return last;
    }

    // The request index of the template body a log line holds (-1: none).
    static long RequestIndexIn(const std::string &line) {
        static const std::string key = "\"request_index\": ";
        const size_t at = line.find(key);
        return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + key.size(), nullptr, 10);
    }

    // The templates sent (built and not held back by the room state) and not
    // yet answered, as the log tells since it was last cleared; each is known
    // by its request index, so that the late answer to a template sent before
    // the clear (by an earlier test, say) stands for none of these.
    static size_t TemplatesInFlight() {
        std::set<long> pending;
        long last = -1;
        for (const std::string &line : Log().Lines()) {
            if (line.find("UpdateCustomTemplate Param:") != std::string::npos) {
                last = RequestIndexIn(line);
                pending.insert(last);
            } else if (line.find("不在直播间，不再更新混流模板...") != std::string::npos) {
                pending.erase(last); // the line that follows its own template's, under the template lock
            } else if (line.find("<<< [Template] updateCustomTemplate, nRet =") != std::string::npos) {
                pending.erase(RequestIndexIn(line));
            }
        }
        return pending.size();
    }

    // Waits until the scene work queued so far has run and every template it
    // sent has been answered (so has reached the backend).
    void SettleTemplates() {
        ASSERT_TRUE(DrainObs());
        ASSERT_TRUE(yqtest::PumpUntil([] { return TemplatesInFlight() == 0; }, yqtest::ScaledMs(10000)))
            << TemplatesInFlight() << " templates not answered";
    }

    static constexpr const char *kSelf = "u-self";
    static constexpr const char *kMainTeacher = "u-main";

    TempDir m_files;
    RecordingPreview m_preview;
    RecordingPreview m_layoutView;
    HostRoomView m_roomView;
};

} // namespace sharetest
