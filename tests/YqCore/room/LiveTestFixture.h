#pragma once

// Set-up of the going-live tests: the room fixture with the live routes'
// control, the room entered (init flags set, state 2, RTC wrapper kept), a
// view that also keeps the message boxes it is shown, and helpers that read
// what the backend and the view received.

#include "LogCapture.h"
#include "RoomTestFixture.h"
#include "YqConfig.h"
#include "YqLiveRoutes.h"
#include "YqMessageboxModel.h"

#include <QObject>

#include <mutex>
#include <string>
#include <vector>

namespace yqtest {

// The host's view, keeping copies of the message boxes (type and callbacks).
class BoxView : public HostRoomView {
public:
    void ShowMessageBox(const YqMessageboxModel::YqCommonMessageBoxParams &params) override {
        {
            std::lock_guard<std::mutex> lock(m_boxMutex);
            m_boxes.push_back(params);
        }
        HostRoomView::ShowMessageBox(params);
    }
    std::vector<YqMessageboxModel::YqCommonMessageBoxParams> Boxes() const {
        std::lock_guard<std::mutex> lock(m_boxMutex);
        return m_boxes;
    }
    std::vector<int> BoxTypes() const {
        std::vector<int> types;
        for (const auto &box : Boxes()) {
            types.push_back(box.nType);
        }
        return types;
    }
    void ClearBoxes() {
        std::lock_guard<std::mutex> lock(m_boxMutex);
        m_boxes.clear();
    }

private:
    mutable std::mutex m_boxMutex;
    std::vector<YqMessageboxModel::YqCommonMessageBoxParams> m_boxes;
};

class LiveTest : public RoomTest {
protected:
    static constexpr const char *kStart = "/_qt_client/_live_client/start_live";
    static constexpr const char *kPushState = "/_qt_client/_live_client/v2/get_push_state";
    static constexpr const char *kStop = "/_qt_client/_live_client/stop_live";
    static constexpr const char *kSetTeacher = "/_qt_client/_live_client/set_current_teacher";
    static constexpr const char *kLecturer = "/_qt_client/_alive/client/change_lecturer";
    static constexpr const char *kQuality = "/_qt_client/_live_client/update_quality";
    static constexpr const char *kSwitchDevice = "/_qt_client/_live_client/v3/switch_device";

    void SetUp() override {
        RoomTest::SetUp();
        m_live = yqbackend::AddLiveRoutes(m_server);
        InitYqMessageBoxParams();
        YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "StartLiveTimeOut", 2);
        Cache *cache = Cache::GetInstance();
        cache->Set("YqRoomConfigCache.nIsRoundTableOn", 0);
        cache->Set("YqRoomConfigCache.strWxNickname", std::string("Teacher Wang"));
        cache->Set("YqRoomConfigCache.strMainTeacherUserId", std::string());
        cache->Set("YqRoomConfigCache.bIsMainTeacher", false);
        Room()->SetView(&m_boxView);
        m_failed = QObject::connect(
            Room(), &YqRoomLogic::sigStartLiveFailed, Room(),
            [this](int code) {
                std::lock_guard<std::mutex> lock(m_failedMutex);
                m_failedCodes.push_back(code);
            },
            Qt::DirectConnection);
    }

    void TearDown() override {
        QObject::disconnect(m_failed);
        m_server.ReleaseHangs();
        RoomTest::TearDown();
    }

    // In the room as the entry leaves it: backend and RTC entry done, no
    // live yet, nothing recorded on the view.
    void Enter() {
        Room()->ResetLogicData();
        Room()->SetView(&m_boxView);
        Room()->ModifyPermission([](YqPermission &permission) { permission = YqPermission(); }, false);
        Room()->SetInitFlag(INIT_ROOM_BACKEND, true);
        Room()->SetInitFlag(INIT_ROOM_RTC, true);
        ASSERT_EQ(Room()->GetRoomState(), ENTER_STATE_ENTERED);
        m_boxView.Clear();
        m_boxView.ClearBoxes();
    }

    // Entered through the room information reply, so that the room logic
    // keeps the RTC wrapper.
    void EnterWithRtc() {
        Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
        Room()->SetInitFlag(INIT_ROOM_RTC, true);
        ASSERT_EQ(Room()->GetRoomState(), ENTER_STATE_ENTERED);
        // The entry's own set-current-teacher call must not take a scripted answer.
        ASSERT_TRUE(PumpUntil([this] { return m_server.CountFor(kSetTeacher) >= 1; }));
        DrainQueues();
        m_boxView.Clear();
        RtcEngineControl::ClearCalls();
    }

    // Starts the live and waits until the start task has run.
    void StartAndDrain() {
        ASSERT_TRUE(Room()->StartLive());
        ASSERT_TRUE(DrainQueues());
    }

    std::vector<int> FailedCodes() {
        std::lock_guard<std::mutex> lock(m_failedMutex);
        return m_failedCodes;
    }

    // The requests of a path received from the given index on.
    size_t CountSince(const std::string &path, size_t from) const { return m_server.CountFor(path) - from; }

    // The report_content of the last report with that topic and key.
    std::string ReportContent(const std::string &topicKey) const {
        return LastReport(topicKey)["params"]["report_content"].string_value();
    }

    BoxView m_boxView;
    std::shared_ptr<yqbackend::YqLiveRouteControl> m_live;
    QMetaObject::Connection m_failed;
    std::mutex m_failedMutex;
    std::vector<int> m_failedCodes;
};

} // namespace yqtest
