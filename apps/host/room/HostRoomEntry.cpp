/*
 * Enters and leaves a room step by step, printing each step. FetchRoom stores the request identity
 * and asks the backend for the room. Enter then makes sure the IM groups exist, starts the
 * business manager once per process, builds the scenes, and wires the relays. After that it sends
 * InitRoomData and waits first for the entered state with the IM flag, then for the self-check.
 * All waiting pumps the Qt event queue on the calling thread, so queued relay slots run during the
 * waits. Leave releases the room logic, drops the relays and leaves the OBS room.
 */
#include "HostRoomEntry.h"

#include "Cache.h"
#include "HostStep.h"
#include "ImSdkControl.h"
#include "YqBackend.h"
#include "YqBusinessManager.h"
#include "YqConfig.h"
#include "YqHandOff.h"
#include "YqNetworkManager.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>

// The view is held by reference and its address is handed to the room logic in Wire, so it must
// outlive this object.
HostRoomEntry::HostRoomEntry(HostRoomView &view) : m_view(view) {}

// Unwire finds invalid connections and a null context if Leave already ran, and then does nothing
// more.
HostRoomEntry::~HostRoomEntry() {
    Unwire();
}

// done() is checked before the clock. With a timeout of 0, the result is true when the condition
// already holds and false otherwise.
bool HostRoomEntry::WaitFor(const std::function<bool()> &done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // Without this, connections queued to this thread, such as the init-state relay, would not
        // be delivered while the loop runs.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The room chosen on the listing page, as the request identity of the room's calls.
bool HostRoomEntry::FetchRoom() {
    Cache *cache = Cache::GetInstance();
    YqBackendModel::YqRequestParam param;
    param.strAppId = "app1";
    param.strAliveId = "l_room1";
    param.strUserId = cache->GetString("YqLoginCache.strUserId");
    param.strToken = cache->GetString("YqLoginCache.strToken");
    // The identity is also stored under the request-param keys, so later calls that read that
    // cache see the same room and user.
    cache->Set("YqRequestParamCache.strAppId", param.strAppId);
    cache->Set("YqRequestParamCache.strAliveId", param.strAliveId);
    cache->Set("YqRequestParamCache.strUserId", param.strUserId);
    cache->Set("YqRequestParamCache.strToken", param.strToken);
    const bool ok = YqBackend::GetInstance()->GetBasicLiveRoomInfoV3(param);
    // The room and user printed are read back from the room config cache after the call, whatever
    // it holds then.
    HostStep::Print("GetBasicLiveRoomInfoV3", std::string(HostStep::YesNo(ok)) + " (room " +
                                                  cache->GetString("YqRoomConfigCache.strRoomId") + ", user " +
                                                  cache->GetString("YqRoomConfigCache.strUserId") + ")");
    return ok;
}

void HostRoomEntry::Wire() {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    // A fresh context for each Wire. Both relays are bound to it, so destroying it also cuts them.
    m_pContext = std::make_unique<QObject>();
    room->SetView(&m_view);
    room->ConnectSignals();
    // The reply of the room information is the hinge to the second stage; the
    // RTC and IM results come back as init flags, on this thread.
    m_roomInfo = QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigGetAdditionalLiveRoomInfoV3,
                                  m_pContext.get(), yqhandoff::CrossThreadSlot([](int ret, const std::string &data) {
                                      // The room logic is looked up on every delivery and skipped
                                      // if it is null.
                                      if (YqRoomLogic *logic = YqRoomLogic::GetInstance()) {
                                          logic->GetAdditionalLiveRoomInfoV3(ret, data);
                                      }
                                  }));
    // Queued, so the slot runs from this thread's event loop, for example inside WaitFor's
    // processEvents, even when the signal is emitted on this thread.
    m_initState = QObject::connect(YqBusinessManager::GetInstance(), &YqBusinessManager::sigInitRtcAndImState,
                                   m_pContext.get(), yqhandoff::CrossThreadSlot([](_YqInitRoomType type, bool ok) {
                                       // Any type other than RTC or IM is printed as "backend".
                                       std::printf("[step] InitState: %s %s\n",
                                                   type == INIT_ROOM_RTC  ? "rtc"
                                                   : type == INIT_ROOM_IM ? "im"
                                                                          : "backend",
                                                   ok ? "ok" : "failed");
                                       std::fflush(stdout);
                                       if (YqRoomLogic *logic = YqRoomLogic::GetInstance()) {
                                           logic->SetInitFlag(type, ok);
                                       }
                                   }),
                                   Qt::QueuedConnection);
    HostStep::Print("WireRoom", "SetView, ConnectSignals, relays");
}

void HostRoomEntry::Unwire() {
    QObject::disconnect(m_roomInfo);
    QObject::disconnect(m_initState);
    m_pContext.reset();
}

bool HostRoomEntry::Enter() {
    // Reset before any step, so the check count and code read below are read after this reset.
    m_watch.Reset();
    if (!FetchRoom()) {
        return false;
    }
    Cache *cache = Cache::GetInstance();
    const std::string groupId = cache->GetString("YqRoomConfigCache.strGroupId");
    const std::string roomId = cache->GetString("YqRoomConfigCache.strRoomId");
    // The platform owns the room's groups; they exist before anyone joins.
    const bool groups = (ImSdkControl::HasGroup(groupId) || ImSdkControl::CreateGroup(groupId)) &&
                        (ImSdkControl::HasGroup(roomId) || ImSdkControl::CreateGroup(roomId));
    HostStep::Print("CreateImGroups", std::string(HostStep::YesNo(groups)) + " (" + groupId + ", " + roomId + ")");

    // The queues and the router live from the first room to the program's end.
    static bool managerStarted = false;
    if (!managerStarted) {
        YqBusinessManager::GetInstance()->Init();
        managerStarted = true;
        HostStep::Print("InitBusinessManager", "ok");
    }
    // The user-interface program prepares the preview logic for each room
    // before the room's scenes are built and its views attached.
    YqPreviewLogic::GetInstance()->InitLogic();
    // The code from EnterRoom is kept for ScenesResult and printed with its message.
    m_nScenes = YqObsLogic::GetInstance()->EnterRoom();
    HostStep::Print("ObsEnterRoom", std::to_string(m_nScenes) + " (" +
                                        YqObsLogic::GetInstance()->OBSLogicErrorCodeToMessage(m_nScenes) + "), scene " +
                                        YqObsLogic::GetInstance()->GetCurrentSceneName());
    // Written before Wire and InitRoomData, so the self-check delay of 3000 ms is in place when
    // the room starts.
    YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "EnterRoomCheckMs", kCheckMs);
    Wire();

    YqRoomLogic *room = YqRoomLogic::GetInstance();
    room->InitRoomData();
    HostStep::Print("InitRoomData", "sent");
    // Both the entered state and the IM flag are needed; the RTC and backend flags are only
    // printed.
    const bool entered =
        WaitFor([room] { return room->GetRoomState() == ENTER_STATE_ENTERED && room->GetInitFlag(INIT_ROOM_IM); },
                kEnterWaitMs);
    // The flags are printed as three digits in the order backend, RTC, IM. For example, backend
    // and IM set without RTC gives "101".
    HostStep::Print("RoomState", std::to_string(room->GetRoomState()) + ", flags " +
                                     std::to_string(room->GetInitFlag(INIT_ROOM_BACKEND)) +
                                     std::to_string(room->GetInitFlag(INIT_ROOM_RTC)) +
                                     std::to_string(room->GetInitFlag(INIT_ROOM_IM)));
    // The bound is 3000 + 20000 = 23000 ms. The check counts as done once at least one self-check
    // was seen.
    const bool checked = WaitFor([this] { return m_watch.CheckCount() > 0; }, kCheckMs + kEnterWaitMs);
    HostStep::Print("EnterRoomCheck",
                    checked ? "code " + std::to_string(m_watch.CheckCode()) : std::string("did not run"));
    const std::vector<std::string> members = ImSdkControl::GroupMembers(roomId);
    HostStep::Print("ImGroupMembers", std::to_string(members.size()) + " in " + roomId);
    // True only if the room was entered, the check ran and its code is 0.
    return entered && checked && m_watch.CheckCode() == 0;
}

void HostRoomEntry::Leave() {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    // With no room logic, nothing is torn down, including the relays and the OBS room.
    if (room == nullptr) {
        return;
    }
    // The leaving state is set before the data is released. The relays are cut only after the
    // release and reset, and the OBS room is left last.
    room->SetRoomState(ENTER_STATE_LEAVING);
    room->ReleaseRoomData(false);
    room->ResetLogicData();
    Unwire();
    YqObsLogic::GetInstance()->LeaveRoom();
    // Prints the state as left by ResetLogicData.
    HostStep::Print("LeaveRoom", "state " + std::to_string(room->GetRoomState()));
}
