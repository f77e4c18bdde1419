#include "HostConnectMic.h"

#include "Cache.h"
#include "HostRoomEntry.h"
#include "HostStep.h"
#include "ImSdkControl.h"
#include "ScriptedTeacher.h"
#include "YqBusinessManager.h"
#include "YqConnectMic.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRoomLogic.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <memory>

// On by default; main sets it from --peer or --no-peer before Run.
bool HostConnectMic::s_bPeerEnabled = true;

namespace {

// True only when the engine helper exists and holds a source of that name. The peer's camera
// source is named by its user id.
bool HasSource(const std::string &name) {
    YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper();
    return helper != nullptr && helper->GetSourceByName(name);
}

} // namespace

HostConnectMic::HostConnectMic(HostRoomView &view, std::shared_ptr<yqbackend::ConnectMicControl> room,
                               yqbackend::ConnectMicRoomDesc desc)
    : m_view(view), m_pRoom(std::move(room)), m_desc(std::move(desc)) {}

void HostConnectMic::RelayPushes(yqbackend::ConnectMicControl &room) {
    room.SetPushSink([](const std::string &group, const std::string &sender, const std::string &message) {
        ImSdkControl::InjectMessage(group, sender, message);
    });
}

bool HostConnectMic::Run() {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    YqConnectMic *connectMic = YqConnectMic::GetInstance();
    RelayPushes(*m_pRoom);
    connectMic->Attach(&m_view, room);
    // Who is the main teacher, as the room page derives it at entry.
    Cache *cache = Cache::GetInstance();
    // Two equal ids make this client the main teacher. Two empty ids also compare equal.
    const bool main =
        cache->GetString("YqRoomConfigCache.strUserId") == cache->GetString("YqRoomConfigCache.strMainTeacherUserId");
    cache->Set("YqRoomConfigCache.bIsMainTeacher", main);
    room->ModifyPermission(
        [main](YqPermission &p) {
            // Role 2 for the main teacher, 1 otherwise. The microphone permission is set to 1 in
            // both cases.
            p.eRole = main ? 2 : 1;
            p.eMic = 1;
        },
        false);
    YqNetworkManager::GetInstance()->GetConnectMicUserListSync();
    room->InitConnectMicDisplay();
    HostStep::Print("ConnectMicAttach", "attached, stage laid out");
    if (!s_bPeerEnabled) {
        connectMic->Detach();
        HostStep::Print("ConnectMicPeer", "skipped (--no-peer)");
        return true;
    }
    // The room page relays the quit answer to the follow-ups.
    QObject context;
    // The connection lives only as long as context. When Run returns, context is destroyed and
    // quit answers are no longer relayed.
    QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigQuitLiveV2, &context,
                     [](int ret, const std::string &dest, YqCommonDef::USER_ROLE_TPYE role, const std::string &) {
                         HostStep::Print("QuitLiveV2", "ret " + std::to_string(ret) + " for " + dest);
                         // A failed answer is only printed. A success for this client's own id
                         // goes to the self callback, any other id to the others callback with its
                         // role.
                         if (ret != 0) {
                             return;
                         }
                         YqConnectMic *mic = YqConnectMic::GetInstance();
                         if (dest == Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId")) {
                             mic->SelfQuitLiveSuccessCallback(dest);
                         } else {
                             mic->OthersQuitLiveSuccessCallback(dest, role);
                         }
                     });
    // Asks the scripted teacher for a message of the given kind in 20 ms tries until one is there
    // or kWaitMs ends. A null result means none yet, and got keeps the last try's answer.
    const auto waitPeer = [](ScriptedTeacher &peer, const std::string &desc) {
        bool got = false;
        HostRoomEntry::WaitFor(
            [&] {
                got = !peer.WaitFor(desc, 20).is_null();
                return got;
            },
            kWaitMs);
        return got;
    };

    ScriptedTeacher peer(kPeerId, "同事", m_pRoom, m_desc);
    const bool joined = peer.Join();
    HostStep::Print("PeerJoin", HostStep::YesNo(joined));
    // The view is only waited on when RequestStage succeeded. The awaited line starts with
    // "ShowConnectMicRequest(u_peer->".
    const bool asked =
        peer.RequestStage() && m_view.WaitFor(std::string("ShowConnectMicRequest(") + kPeerId + "->", 1, kWaitMs);
    HostStep::Print("PeerRequest", asked ? "listed on the room page" : "failed");
    // The peer is only waited on when the agree call returns true.
    const bool agreed = connectMic->AgreeConnectMicRequest(kPeerId, YqCommonDef::USER_ROLE_TEACHER) &&
                        waitPeer(peer, "agreeOthersJoinLive");
    HostStep::Print("AgreeConnectMicRequest", HostStep::YesNo(agreed));
    const bool onStage = HostRoomEntry::WaitFor(
        [this] { return m_view.CountOf(std::string("UpdateUserOnStage(") + kPeerId) > 0; }, kWaitMs);
    // The camera check runs even when the stage check failed, so both are reported.
    const bool camera = HostRoomEntry::WaitFor([] { return HasSource(kPeerId); }, kWaitMs);
    HostStep::Print("PeerOnStage", std::string(HostStep::YesNo(onStage)) + ", camera source " +
                                       (camera ? "in the canvas" : "missing"));

    YqSwitchDeviceParam param;
    param.strUserId = m_desc.strOwnUserId;
    param.strTargetUserId = kPeerId;
    param.nMicOn = 0;
    // The request body and param both carry the peer as target with its microphone off. The body
    // is sent as its JSON text.
    const json11::Json body = json11::Json::object{{"app_id", "app1"},
                                                   {"alive_id", "l_room1"},
                                                   {"user_id", m_desc.strOwnUserId},
                                                   {"target_user_id", kPeerId},
                                                   {"mic_on", 0}};
    YqNetworkManager::GetInstance()->SwitchDeviceV3(body.dump(), SWITCH_DEVICE_SYNC, param, false, "host-mute");
    // Muting counts only once the backend control's record of the peer shows mic_on 0.
    const bool muted =
        HostRoomEntry::WaitFor([this] { return m_pRoom->User(kPeerId)["mic_on"].int_value() == 0; }, kWaitMs);
    HostStep::Print("MutePeer", HostStep::YesNo(muted));

    connectMic->EndConnectMic(kPeerId, YqCommonDef::USER_ROLE_TEACHER, true, "host-end");
    // After the end request, the peer should receive an invite to quit. The view should then
    // record the peer going off stage.
    const bool asked2 = waitPeer(peer, "inviteQuitLive");
    const bool left = HostRoomEntry::WaitFor(
        [this] { return m_view.CountOf(std::string("UpdateUserOffStage(") + kPeerId) > 0; }, kWaitMs);
    HostStep::Print("PeerLeaves",
                    std::string(asked2 ? "asked to quit" : "not asked") + ", " + (left ? "off stage" : "still on"));

    connectMic->Detach();
    HostStep::Print("ConnectMicDetach", "done");
    // Each of the eight step results must hold, and all the later steps run even after an early
    // one failed.
    return joined && asked && agreed && onStage && camera && muted && asked2 && left;
}
