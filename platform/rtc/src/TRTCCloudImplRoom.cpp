// The engine's room side: entering with its checks and delayed result, leaving.
#include "TRTCCloudImpl.h"

#include "TRTCCloudHelpers.h"

#include <algorithm>
#include <chrono>

namespace {

using callformat::Field;
using rtcstandin::OrEmpty;
using rtcstandin::Record;

} // namespace

// Enters and leaves the room. enterRoom validates at once through EnterRoomError but reports the
// result only when a delayed loop task runs FinishEnterRoom. On success, FinishEnterRoom announces
// the entry and the remote users, then starts the room ticks and the remote pumps. m_entering
// marks a pending entry: a new enterRoom or exitRoom cancels the older task, and FinishEnterRoom
// drops its result once m_entering is false. Checks run in a fixed order: scripted failure, app
// id, user id, room id, then signature.
int TRTCCloudImpl::EnterRoomError(const TRTCParams &params) const {
    const auto world =
        EngineWorld::Get().With([](WorldState &s) { return std::make_pair(s.enterRoomFailure, s.requiredUserSig); });
    if (world.first < 0) {
        return world.first;
    }
    if (params.sdkAppId == 0) {
        return ERR_SDK_APPID_INVALID;
    }
    if (OrEmpty(params.userId).empty()) {
        return ERR_USER_ID_INVALID;
    }
    if (params.roomId == 0 && OrEmpty(params.strRoomId).empty()) {
        return ERR_ROOM_ID_INVALID;
    }
    const std::string sig = OrEmpty(params.userSig);
    // An empty signature always fails. A non-empty one must match the world's required signature
    // only when one is set.
    if (sig.empty() || (!world.second.empty() && sig != world.second)) {
        return ERR_USER_SIG_INVALID;
    }
    return 0;
}

void TRTCCloudImpl::enterRoom(const TRTCParams &params, TRTCAppScene scene) {
    Record("enterRoom", Field("sdkAppId", params.sdkAppId), Field("userId", params.userId),
           Field("userSig", params.userSig), Field("roomId", params.roomId), Field("strRoomId", params.strRoomId),
           Field("role", params.role), Field("streamId", params.streamId),
           Field("userDefineRecordId", params.userDefineRecordId), Field("privateMapKey", params.privateMapKey),
           Field("businessInfo", params.businessInfo), Field("scene", scene));
    const int code = EnterRoomError(params);
    const int delay = EngineWorld::Get().With([](WorldState &s) { return s.enterRoomDelayMs; });
    const auto started = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Cancelling the earlier task lets a second enterRoom replace the first, so only the latest
    // attempt reports.
    m_loop->Cancel(m_enterTask);
    m_entering = true;
    m_userId = OrEmpty(params.userId);
    m_role = params.role;
    m_enterTask = m_loop->PostDelayed(delay, [this, code, started] { FinishEnterRoom(code, started); });
}

void TRTCCloudImpl::FinishEnterRoom(int code, std::chrono::steady_clock::time_point started) {
    std::string ownId;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // exitRoom clears m_entering, so a task already past Cancel finds it false and reports
        // nothing.
        if (!m_entering) {
            return;
        }
        m_entering = false;
        m_enterTask = 0;
        m_inRoom = code == 0;
        ownId = m_userId;
    }
    if (code < 0) {
        // A failure emits onError, then onEnterRoom with the same negative code.
        Dispatch([code](ITRTCCloudCallback &cb) { cb.onError(code, "enter room failed", nullptr); });
        Dispatch([code](ITRTCCloudCallback &cb) { cb.onEnterRoom(code); });
        return;
    }
    using namespace std::chrono;
    // Success reports the elapsed milliseconds, clamped to at least 1 so the value stays positive.
    // An entry finishing within the same millisecond reports 1.
    const int elapsed =
        std::max(1, static_cast<int>(duration_cast<milliseconds>(steady_clock::now() - started).count()));
    Dispatch([elapsed](ITRTCCloudCallback &cb) { cb.onEnterRoom(elapsed); });
    const auto users = EngineWorld::Get().With([](WorldState &s) { return s.remoteUsers; });
    for (const auto &user : users) {
        if (user.id == ownId) {
            continue;
        }
        Dispatch([&user](ITRTCCloudCallback &cb) {
            cb.onRemoteUserEnterRoom(user.id.c_str());
            if (user.audio) {
                cb.onUserAudioAvailable(user.id.c_str(), true);
            }
            // Slot 0 is main video and slot 2 is sub video, matching PublishedStream.
            if (user.video[0]) {
                cb.onUserVideoAvailable(user.id.c_str(), true);
            }
            if (user.video[2]) {
                cb.onUserSubStreamAvailable(user.id.c_str(), true);
            }
        });
    }
    // m_inRoom is already true here, which RefreshRemotePumps needs before it starts pumps for
    // views set up earlier.
    StartRoomTicks();
    RefreshRemotePumps();
}

void TRTCCloudImpl::exitRoom() {
    Record("exitRoom");
    bool wasActive = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        wasActive = m_inRoom || m_entering;
        m_loop->Cancel(m_enterTask);
        m_enterTask = 0;
        m_inRoom = false;
        m_entering = false;
        m_userId.clear();
        // With no views and m_inRoom false, the refresh below retires every remote pump.
        m_views.clear();
    }
    StopRoomTicks();
    RefreshRemotePumps();
    // onExitRoom fires only when a room was entered or an entry was pending.
    if (wasActive) {
        Emit([](ITRTCCloudCallback &cb) { cb.onExitRoom(0); });
    }
}

void TRTCCloudImpl::setDefaultStreamRecvMode(bool autoRecvAudio, bool autoRecvVideo) {
    // Only recorded; nothing else reads these flags.
    Record("setDefaultStreamRecvMode", autoRecvAudio, autoRecvVideo);
}
