/*
 * Drives a simulated teacher through the IM, RTC and connect-mic room controls. Join registers the
 * teacher everywhere and notes how many inbox deliveries already exist. WaitFor then reads only
 * later deliveries and queues their message elements. It hands each element to React, which may
 * move the teacher on or off stage or switch its microphone, before the awaited payload is
 * returned. Stage changes update the shared room first and then push an update or a
 * connect-success event.
 */
#include "ScriptedTeacher.h"

#include "ImSdkControl.h"
#include "RtcEngineControl.h"

#include <chrono>

ScriptedTeacher::ScriptedTeacher(std::string userId, std::string name,
                                 std::shared_ptr<yqbackend::ConnectMicControl> room, yqbackend::ConnectMicRoomDesc desc)
    : m_strUserId(std::move(userId)), m_strName(std::move(name)), m_pRoom(std::move(room)), m_desc(std::move(desc)) {}

ScriptedTeacher::~ScriptedTeacher() {
    // Only a teacher that called Join is removed, in the reverse order of Join.
    if (m_bJoined) {
        ImSdkControl::LeaveGroup(m_strUserId, m_desc.strRoomId);
        ImSdkControl::LeaveGroup(m_strUserId, m_desc.strGroupId);
        RtcEngineControl::SetRemoteVideo(m_strUserId, 0, false);
        RtcEngineControl::SetRemoteAudio(m_strUserId, false);
        RtcEngineControl::RemoveRemoteUser(m_strUserId, 0);
    }
}

bool ScriptedTeacher::Join() {
    // Set first, so the destructor cleans up even when a group join below fails.
    m_bJoined = true;
    ImSdkControl::AddPeer(m_strUserId);
    // The && stops at the first failed join, so the second group is not joined when the first
    // fails.
    const bool groups = ImSdkControl::JoinGroup(m_strUserId, m_desc.strRoomId) &&
                        ImSdkControl::JoinGroup(m_strUserId, m_desc.strGroupId);
    RtcEngineControl::AddRemoteUser(m_strUserId);
    RtcEngineControl::SetRemoteVideo(m_strUserId, 0, true);
    RtcEngineControl::SetRemoteAudio(m_strUserId, true);
    // The backend user is added only once, off stage (false); a teacher the room already knows
    // keeps its record.
    if (m_pRoom->User(m_strUserId).is_null()) {
        m_pRoom->AddUser(m_strUserId, m_strName, 1, false);
    }
    // Deliveries that arrived before joining are marked as seen, so WaitFor never reacts to them.
    m_nSeen = ImSdkControl::Inbox(m_strUserId).size();
    return groups;
}

bool ScriptedTeacher::Send(const std::string &desc, const std::string &targetUserId) {
    // The payload travels as a JSON string inside the custom element, so it is dumped here and
    // parsed again by the receiver.
    const json11::Json data = json11::Json::object{{"teacherId", m_strUserId},
                                                   {"teacherName", m_strName},
                                                   {"teacherImg", "https://img.yq.localhost/avatar/" + m_strUserId},
                                                   {"targetTeacherId", targetUserId}};
    const json11::Json element = json11::Json::object{{"elem_type", 3},
                                                      {"custom_elem_data", data.dump()},
                                                      {"custom_elem_desc", desc},
                                                      {"custom_elem_ext", "sync-operation"}};
    const json11::Json message = json11::Json::object{
        {"message_elem_array", json11::Json::array{element}}, {"message_sender", m_strUserId}, {"message_priority", 0}};
    // A return value of 0 from SendAs counts as success.
    return ImSdkControl::SendAs(m_strUserId, m_desc.strRoomId, message.dump()) == 0;
}

bool ScriptedTeacher::RequestStage() {
    return Send("requestJoinLive", m_desc.strMainTeacherId);
}

void ScriptedTeacher::GoOnStage() {
    m_pRoom->SetOnStage(m_strUserId, true);
    m_bOnStage = true;
    m_pRoom->PushConnectSuccess(m_strUserId);
}

void ScriptedTeacher::SetMic(bool on) {
    m_pRoom->SetField(m_strUserId, "mic_on", on ? 1 : 0);
    RtcEngineControl::SetRemoteAudio(m_strUserId, on);
    m_pRoom->PushUpdate();
}

void ScriptedTeacher::Leave() {
    m_pRoom->SetOnStage(m_strUserId, false);
    m_bOnStage = false;
    Send("teacherQuitLive", m_desc.strMainTeacherId);
    m_pRoom->PushUpdate();
}

void ScriptedTeacher::Fetch() {
    const std::vector<std::string> inbox = ImSdkControl::Inbox(m_strUserId);
    // m_nSeen advances past every delivery, even one that fails to parse. A failed parse yields a
    // null Json whose array_items is empty, so that delivery adds nothing.
    for (; m_nSeen < inbox.size(); ++m_nSeen) {
        std::string err;
        const json11::Json delivery = json11::Json::parse(inbox[m_nSeen], err);
        for (const json11::Json &message : delivery.array_items()) {
            for (const json11::Json &element : message["message_elem_array"].array_items()) {
                m_pending.push_back(element);
            }
        }
    }
}

void ScriptedTeacher::React(const std::string &desc, const json11::Json &payload) {
    // Only messages whose targetTeacherId equals this teacher's id trigger a reaction.
    if (payload["targetTeacherId"].string_value() != m_strUserId) {
        return;
    }
    if (desc == "agreeOthersJoinLive") {
        GoOnStage();
    } else if (desc == "inviteQuitLive" && m_bOnStage) {
        Leave();
    } else if (desc == "switchOthersMic") {
        SetMic(payload["micOn"].bool_value());
    }
}

json11::Json ScriptedTeacher::WaitFor(const std::string &desc, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Fetch();
        while (!m_pending.empty()) {
            const json11::Json element = m_pending.front();
            m_pending.pop_front();
            std::string err;
            const json11::Json payload = json11::Json::parse(element["custom_elem_data"].string_value(), err);
            const std::string got = element["custom_elem_desc"].string_value();
            // Each element is reacted to before the match check, so the awaited message also takes
            // effect: waiting for agreeOthersJoinLive returns after GoOnStage has run.
            React(got, payload);
            if (got == desc) {
                // An awaited message with a missing or unparsable payload returns an empty object,
                // so null means only a time-out.
                return payload.is_null() ? json11::Json(json11::Json::object{}) : payload;
            }
        }
        // The deadline is checked only after the queue is drained, so a message that is already
        // waiting is returned even when timeoutMs is 0.
        if (std::chrono::steady_clock::now() >= deadline) {
            return json11::Json();
        }
        // Bounded wait for the next delivery.
        ImSdkControl::WaitInbox(m_strUserId, m_nSeen + 1, 200);
    }
}
