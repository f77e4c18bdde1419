#include "HostRoomMedia.h"

#include "Cache.h"
#include "HostRoomEntry.h"
#include "HostStep.h"
#include "IYqRtc.h"
#include "RtcEngineControl.h"
#include "YqBusinessManager.h"
#include "YqLiveRoomCache.h"
#include "YqPreviewLogic.h"
#include "YqRtcFrameSizes.h"

#include <QObject>

#include <obs.hpp>

#include <atomic>
#include <memory>

namespace {

constexpr const char *kLocalCamera = "RoomSharedCameraSource";

// The frame size a stream source last reported to the router.
std::string SourceSize(const std::string &name) {
    OBSSourceAutoRelease source = obs_get_source_by_name(name.c_str());
    if (!source) {
        return "no source";
    }
    const YqRtcFrameSizes::Size size = YqRtcFrameSizes::Instance().Get(name);
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

bool OnConnectingList(const std::string &userId) {
    for (const auto &entry : YqLiveRoomCache::GetInstance()->GetConnectingMicUserListCache()) {
        if (entry.first == userId) {
            return true;
        }
    }
    return false;
}

} // namespace

HostRoomMedia::HostRoomMedia() = default;

HostRoomMedia::~HostRoomMedia() = default;

void HostRoomMedia::Wire() {
    m_pContext = std::make_unique<QObject>();
    YqBusinessManager *m = YqBusinessManager::GetInstance();
    QObject *ctx = m_pContext.get();
    QObject::connect(m, &YqBusinessManager::sigRtcUpdateNetworkQuality, ctx, [this](int) { ++m_nQuality; });
    QObject::connect(m, &YqBusinessManager::sigRtcNetworkQualityNotGood, ctx, [this](int) { ++m_nNotGood; });
    QObject::connect(m, &YqBusinessManager::sigUpdateStatistics, ctx,
                     [this](uint, uint, const YqRtcNetworkStatistics &) { ++m_nStatistics; });
    QObject::connect(m, &YqBusinessManager::sigShowPushStreamErrorView, ctx, [this](PUSH_STREAM_ERROR_TYPE type) {
        ++m_nErrors;
        HostStep::Print("PushStreamError", std::to_string(int(type)));
    });
    QObject::connect(m, &YqBusinessManager::sigPushStreamRecovery, ctx, [this](PUSH_STREAM_TYPE type) {
        ++m_nRecoveries;
        HostStep::Print("PushStreamRecovery", std::to_string(int(type)));
    });
}

bool HostRoomMedia::Run() {
    IYqRtc *rtc = GetRtcInstance();
    if (rtc == nullptr || YqBusinessManager::GetInstance() == nullptr) {
        HostStep::Print("RoomMedia", "skipped, no RTC or business manager");
        return false;
    }
    // What the earlier steps left on the queues (the end of the live, the
    // stage's camera work) runs out before this step adds its cameras.
    auto drained = std::make_shared<std::atomic<int>>(0);
    YqBusinessManager *manager = YqBusinessManager::GetInstance();
    manager->AddOBSExecuteTask([drained] { ++*drained; }, "HostRoomMedia::Drain", YqCommonDef::TASK_EXEC_ALWAYS);
    manager->AddRoomExecuteTask([drained] { ++*drained; }, "HostRoomMedia::Drain", YqCommonDef::TASK_EXEC_ALWAYS);
    HostRoomEntry::WaitFor([drained] { return drained->load() == 2; }, kWaitMs);
    Wire();
    // One window of quality samples, and a camera main stream that stops
    // carrying data for a while and then comes back.
    RtcEngineControl::SetNetworkQualitySequence({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1});
    std::vector<std::vector<RtcEngineStreamFigures>> figures(5, {{"", 0, 0, 48}});
    figures.push_back({{"", 0, 550, 48}});
    RtcEngineControl::SetLocalStatistics(figures);
    YqCommonDef::_ROOM_SHARED_CACHE shared = YqPreviewLogic::GetInstance()->GetRoomSharedState();
    shared.bVideoMainStreamPush = true;
    YqPreviewLogic::GetInstance()->SetRoomSharedState(shared);

    rtc->StartLocalPreview();
    // The remote teacher is on the backend's stage list beside the own
    // teacher. The room has it once the platform's push was handled: a list
    // set here by hand could be overwritten by a refresh that read the
    // backend before. Cameras are added on the OBS queue, as the program's
    // stage tasks add them, so that no refresh there slips between a
    // camera's check and its entry.
    const bool listed = HostRoomEntry::WaitFor([] { return OnConnectingList(kRemoteTeacher); }, kWaitMs);
    HostStep::Print("RemoteTeacherListed", HostStep::YesNo(listed));
    const std::string ownId = Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
    auto added = std::make_shared<std::atomic<bool>>(false);
    manager->AddOBSExecuteTask(
        [ownId, added] {
            YqPreviewLogic::GetInstance()->AddCameraSourceToSharedScene(ownId, true);
            YqPreviewLogic::GetInstance()->AddCameraSourceToSharedScene(kRemoteTeacher, false);
            *added = true;
        },
        "HostRoomMedia::AddCameras", YqCommonDef::TASK_EXEC_ALWAYS);
    HostRoomEntry::WaitFor([added] { return added->load(); }, kWaitMs);
    // The engine counts frames for the whole process: this entry's frames
    // are those past what earlier entries left.
    const uint64_t localBefore = RtcEngineControl::DeliveredFrames("", 0);
    const uint64_t remoteBefore = RtcEngineControl::DeliveredFrames(kRemoteTeacher, 0);
    rtc->SetRemoteVideoRenderCallback(kRemoteTeacher, TRTCVideoPixelFormat_BGRA32, TRTCVideoBufferType_Buffer);
    RtcEngineControl::AddRemoteUser(kRemoteTeacher);
    RtcEngineControl::SetRemoteVideo(kRemoteTeacher, 0, true, 960, 540);
    HostStep::Print("RemoteTeacher", std::string(kRemoteTeacher) + " with a 960x540 camera");

    const auto localFrames = [localBefore] { return RtcEngineControl::DeliveredFrames("", 0) - localBefore; };
    const auto remoteFrames = [remoteBefore] {
        return RtcEngineControl::DeliveredFrames(kRemoteTeacher, 0) - remoteBefore;
    };
    const bool frames = HostRoomEntry::WaitFor([&] { return localFrames() >= 5 && remoteFrames() >= 5; }, kWaitMs);
    HostStep::Print("LocalCameraFrames", SourceSize(kLocalCamera) + ", " + std::to_string(localFrames()) + " frames");
    HostStep::Print("RemoteTeacherFrames",
                    SourceSize(kRemoteTeacher) + ", " + std::to_string(remoteFrames()) + " frames");

    // The engine's ticks, faster than its own period.
    for (int i = 0; i < 12; ++i) {
        RtcEngineControl::TickStatistics();
    }
    const bool health = HostRoomEntry::WaitFor(
        [this] { return m_nNotGood >= 1 && m_nErrors >= 1 && m_nRecoveries >= 1 && m_nStatistics >= 6; }, kWaitMs);
    HostStep::Print("HealthSignals", "quality " + std::to_string(m_nQuality) + ", not-good windows " +
                                         std::to_string(m_nNotGood) + ", statistics " + std::to_string(m_nStatistics) +
                                         ", errors " + std::to_string(m_nErrors) + ", recoveries " +
                                         std::to_string(m_nRecoveries));

    // The program enables the camera watch again once its error view has been seen.
    YqBusinessManager::GetInstance()->UpdateStreamStatisticsState(PUSH_STREAM_ERROR_CAMERA, 2, true);
    RtcEngineControl::RemoveRemoteUser(kRemoteTeacher, 0);
    RtcEngineControl::SetLocalStatistics({});
    RtcEngineControl::SetNetworkQualitySequence({});
    m_pContext.reset();
    return listed && frames && health;
}
