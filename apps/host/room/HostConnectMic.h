#pragma once

#include "HostRoomView.h"
#include "YqConnectMicRoutes.h"

#include <memory>

// Connect-mic with a second teacher, after room entry, printing each step:
// the flow is attached and the stage laid out, a scripted teacher joins the
// room and asks for the stage, the room page agrees, the teacher's camera
// comes on stage, this client mutes it, ends its stage time (the quit answer
// relayed to the follow-ups as the user-interface program does) and the
// flow is detached. Runs on the Qt main thread inside an entered room.
class HostConnectMic {
public:
    HostConnectMic(HostRoomView &view, std::shared_ptr<yqbackend::ConnectMicControl> room,
                   yqbackend::ConnectMicRoomDesc desc);

    // True when every step did what it should.
    bool Run();

    // The platform's pushes after stage changes reach the room's IM group
    // through the IM stand-in, as the platform sends them.
    static void RelayPushes(yqbackend::ConnectMicControl &room);

    // The scripted teacher's account, and the platform's sender of the pushes.
    static constexpr const char *kPeerId = "u_peer";
    static constexpr int kWaitMs = 15000;
    // The scripted teacher takes part unless --no-peer leaves it out.
    static bool s_bPeerEnabled;

private:
    HostRoomView &m_view;
    std::shared_ptr<yqbackend::ConnectMicControl> m_pRoom;
    yqbackend::ConnectMicRoomDesc m_desc;
};
