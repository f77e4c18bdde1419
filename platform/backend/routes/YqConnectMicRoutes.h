#pragma once

#include <json11.hpp>

#include <functional>
#include <memory>
#include <string>

namespace yqbackend {

class BackendServer;
struct ConnectMicRoom;

// The live room as the connect-mic routes and the room-information route
// describe it: this client's teacher, the main teacher, the round-table flag
// and the room's two IM groups.
struct ConnectMicRoomDesc {
    std::string strOwnUserId = "u_teacher";
    std::string strOwnName = "王老师";
    std::string strMainTeacherId = "u_teacher";
    std::string strMainTeacherName = "王老师";
    bool bRoundTable = false;
    std::string strRoomId = "3001";
    std::string strGroupId = "@TGS#aroom1";
};

// The platform's group pushes after stage changes: (group id, sender, message JSON).
using ConnectMicPushSink =
    std::function<void(const std::string &groupId, const std::string &senderId, const std::string &message)>;

// The test side of the connect-mic routes' room: its users and what the
// platform tells the room's IM group after each stage change.
class ConnectMicControl {
public:
    explicit ConnectMicControl(std::shared_ptr<ConnectMicRoom> room);

    // role 0 main teacher, 1 teacher, 2 student; the stage order follows the last user.
    void AddUser(const std::string &userId, const std::string &name, int roleType, bool onStage);
    bool SetOnStage(const std::string &userId, bool onStage);
    bool SetField(const std::string &userId, const std::string &key, int value);
    // A copy of the user's record (null when unknown).
    json11::Json User(const std::string &userId) const;
    int OnStageCount() const;
    // Pushes go to the sink from the request's thread, after the answer was made.
    void SetPushSink(ConnectMicPushSink sink);
    // Sends the plain "updateOnlineList" push now.
    void PushUpdate();
    // Sends the push that follows an accepted stage entry of the user.
    void PushConnectSuccess(const std::string &userId);

    static constexpr int kMaxOnStage = 6;
    // The platform's IM account its pushes come from: the test platform
    // account that clients list in [Basic] "ImPlatformSenders".
    static constexpr const char *kPlatformSender = "administrator";

private:
    std::shared_ptr<ConnectMicRoom> m_pRoom;
};

// The connect-mic family of the gateway: the room's stage list, stage entry
// and exit, automatic connect-mic, device switches and the invitation links.
// The routes share one room: entries, exits and switches change what the
// list answers next. The room starts with the main teacher and a second
// teacher on stage and a student who applied.
std::shared_ptr<ConnectMicControl> AddConnectMicRoutes(BackendServer &server);
// The same routes over a room built from the description: the main teacher
// on stage (role 0), this client's teacher listed off stage when it is
// another teacher (role 1). The room-information route answers with the
// description too. At most six users are on stage; a seventh join is
// refused with code 30.
std::shared_ptr<ConnectMicControl> AddConnectMicRoutes(BackendServer &server, const ConnectMicRoomDesc &desc);

} // namespace yqbackend
