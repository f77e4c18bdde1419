#pragma once

#include "YqConnectMicRoutes.h"

#include <json11.hpp>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Another teacher of the room, as its own client would act: an IM member of
// the room's two groups, an RTC remote user with camera and microphone, a
// user of the backend's connect-mic room. It sends the stage messages a
// teacher client sends and reacts to the messages aimed at it (agreed: goes
// on stage; asked to quit: leaves the stage; microphone switched: follows).
class ScriptedTeacher {
public:
    ScriptedTeacher(std::string userId, std::string name, std::shared_ptr<yqbackend::ConnectMicControl> room,
                    yqbackend::ConnectMicRoomDesc desc);
    // Leaves the room: the IM groups and the RTC room.
    ~ScriptedTeacher();
    ScriptedTeacher(const ScriptedTeacher &) = delete;
    ScriptedTeacher &operator=(const ScriptedTeacher &) = delete;

    // IM peer in both groups, RTC remote user with video and audio, backend user off stage.
    bool Join();
    // Asks the main teacher for the stage ("requestJoinLive").
    bool RequestStage();
    // On stage in the backend, then the platform's "connect_success" push.
    void GoOnStage();
    void SetMic(bool on);
    // Leaves the stage: the backend and the "teacherQuitLive" message.
    void Leave();
    // Waits until a message with the descriptor arrived (reacting to every
    // message on the way); returns its payload, null on time-out.
    json11::Json WaitFor(const std::string &desc, int timeoutMs);
    // Sends a stage message from this teacher with the given descriptor and target.
    bool Send(const std::string &desc, const std::string &targetUserId);

    const std::string &UserId() const { return m_strUserId; }
    bool OnStage() const { return m_bOnStage; }

private:
    // Appends the elements received since the last look to m_pending.
    void Fetch();
    void React(const std::string &desc, const json11::Json &payload);

    std::string m_strUserId;
    std::string m_strName;
    std::shared_ptr<yqbackend::ConnectMicControl> m_pRoom;
    yqbackend::ConnectMicRoomDesc m_desc;
    size_t m_nSeen = 0;
    std::deque<json11::Json> m_pending; // elements not looked at yet
    bool m_bOnStage = false;
    bool m_bJoined = false;
};
