/*
 * Simulates a co-host room for the test backend. A ConnectMicRoom holds the user records as JSON
 * objects behind one mutex and is shared by the routes that AddRoutes registers and by the
 * ConnectMicControl handed back to the test. Each route parses the request body, reads or changes
 * the room under the lock, and answers with an envelope or a refusal. Some routes then push a
 * group message through the sink set by SetPushSink, after the lock is released. A room built from
 * a description also limits the stage to kMaxOnStage and gets a basic room info route.
 */
#include "YqConnectMicRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

#include <algorithm>
#include <memory>
#include <mutex>

namespace yqbackend {
namespace {

constexpr const char *kBase = "/_qt_client/";

// A body that is not valid JSON parses to null. json11 indexing on null yields null, which reads
// as "" or 0, so the routes treat it as missing fields.
json11::Json Body(const BackendRequest &request) {
    std::string err;
    return json11::Json::parse(request.strBody, err);
}

// Unlike a success, a refusal is sent unwrapped with a nonzero code and null data; the join_live
// route tells the two apart by that code.
BackendResponse Refusal(int code, const std::string &msg) {
    return BackendResponse::Json(
        json11::Json(
            json11::Json::object{{"code", code}, {"msg", msg}, {"data", nullptr}, {"requestId", "test-request"}})
            .dump());
}

// role_name is the student label only for roleType 2. An on-stage user gets connect_state 2 and
// filled agreed and connected times; anyone else gets 1 and empty times. The other timestamps are
// fixed.
json11::Json::object MakeUser(int id, const std::string &userId, const std::string &name, int userType, int roleType,
                              int onStage, int sort, int cameraOn) {
    return {{"id", id},
            {"app_id", "app-test"},
            {"alive_id", "l_test_alive"},
            {"wy_roomid", "room-1001"},
            {"user_id", userId},
            {"user_name", name},
            {"avatar", "https://h5.yq.localhost/avatar/" + userId + ".png"},
            {"role_name", roleType == 2 ? "学员" : "讲师"},
            {"state", 1},
            {"on_stage", onStage},
            {"mic_on", 1},
            {"camera_on", cameraOn},
            {"user_type", userType},
            {"role_type", roleType},
            {"connect_type", 1},
            {"connect_state", onStage == 1 ? 2 : 1},
            {"sort", sort},
            {"applied_at", "2026-12-14 09:00:00"},
            {"agreed_at", onStage == 1 ? "2026-12-14 09:00:05" : ""},
            {"invited_at", ""},
            {"accepted_at", ""},
            {"connected_at", onStage == 1 ? "2026-12-14 09:00:06" : ""},
            {"created_at", "2026-12-14 08:58:00"},
            {"updated_at", "2026-12-14 09:00:06"},
            {"universal_union_id", "union-" + userId}};
}

} // namespace

// The room shared by the routes.
struct ConnectMicRoom {
    // Guards every field below. Each access to the room in this file takes it, and helpers such as
    // OnStageCount and Find expect the caller to hold it.
    std::mutex mutex;
    // Kept in insertion order, which the user list answer preserves.
    std::vector<json11::Json::object> users;
    bool bAutoConnectMic = false;
    // Starts at 4 because the default room already uses ids 1 to 3; a described room restarts it
    // at 1.
    int nNextId = 4;
    // Only a room built from a description caps the stage.
    bool bLimitStage = false;
    ConnectMicRoomDesc desc;
    // Push copies this out under the lock and calls it afterwards, so a sink that calls back into
    // ConnectMicControl does not block on the non-recursive mutex.
    ConnectMicPushSink sink;

    // Three fixed users: two teachers on stage (only the first with the camera on) and one
    // student, with userType 1 and roleType 2, off stage.
    ConnectMicRoom() {
        users.push_back(MakeUser(1, "u-main-teacher", "主讲老师", 0, 1, 1, 1, 1));
        users.push_back(MakeUser(2, "u-teacher-2", "助教老师", 0, 1, 1, 2, 0));
        users.push_back(MakeUser(3, "u-student-7", "学员七", 1, 2, 0, 3, 0));
    }

    // The main teacher gets roleType 0 and stays on stage. The own user is added off stage only
    // when its id differs, so equal ids leave one user and nNextId at 2.
    explicit ConnectMicRoom(const ConnectMicRoomDesc &d) : nNextId(1), bLimitStage(true), desc(d) {
        users.push_back(MakeUser(nNextId++, d.strMainTeacherId, d.strMainTeacherName, 0, 0, 1, 1, 1));
        if (d.strOwnUserId != d.strMainTeacherId) {
            users.push_back(MakeUser(nNextId++, d.strOwnUserId, d.strOwnName, 0, 1, 0, 2, 1));
        }
    }

    // Counts users whose on_stage is exactly 1. Every user record made here carries that key, so
    // at() finds it.
    int OnStageCount() const {
        int n = 0;
        for (const auto &user : users) {
            n += user.at("on_stage").int_value() == 1 ? 1 : 0;
        }
        return n;
    }

    // Reuses the mutable overload; nothing is changed through the cast.
    const json11::Json::object *Find(const std::string &userId) const {
        return const_cast<ConnectMicRoom *>(this)->Find(userId);
    }

    // Linear search. If an id was added twice, only the first record is found and changed.
    json11::Json::object *Find(const std::string &userId) {
        auto it = std::find_if(users.begin(), users.end(), [&](const json11::Json::object &user) {
            return user.at("user_id").string_value() == userId;
        });
        return it == users.end() ? nullptr : &*it;
    }

    // One past the highest sort, or 1 for an empty room; the default room's sorts 1, 2, 3 give 4.
    int NextSort() const {
        int sort = 0;
        for (const auto &user : users) {
            sort = std::max(sort, user.at("sort").int_value());
        }
        return sort + 1;
    }
};

namespace {

using Room = ConnectMicRoom;

// The custom element the platform sends into the room group.
std::string PushMessage(const json11::Json &data) {
    // The data is dumped to text inside custom_elem_data, so the receiver parses JSON nested in a
    // JSON string.
    const json11::Json element = json11::Json::object{{"elem_type", 3},
                                                      {"custom_elem_data", data.dump()},
                                                      {"custom_elem_desc", "updateOnlineList"},
                                                      {"custom_elem_ext", "sync-operation"}};
    return json11::Json(json11::Json::object{{"message_elem_array", json11::Json::array{element}}}).dump();
}

// Reads the sink and the group id together under the lock, so a concurrent SetPushSink cannot be
// seen half-applied. Nothing is sent while no sink is set.
void Push(Room &room, const json11::Json &data) {
    ConnectMicPushSink sink;
    std::string group;
    {
        std::lock_guard<std::mutex> lock(room.mutex);
        sink = room.sink;
        group = room.desc.strRoomId;
    }
    if (sink) {
        sink(group, ConnectMicControl::kPlatformSender, PushMessage(data));
    }
}

// A copy taken under the lock, so total always equals the number of entries listed.
BackendResponse ListUsers(Room &room) {
    std::lock_guard<std::mutex> lock(room.mutex);
    json11::Json::array list(room.users.begin(), room.users.end());
    return BackendResponse::Envelope(
        json11::Json(json11::Json::object{{"total", static_cast<int>(list.size())}, {"list", list}}).dump());
}

// The missing-user check needs no room state, so it runs before the lock. A user already on stage
// may join again even when the stage is full. Otherwise, in a limited room, a full stage refuses
// with code 30.
BackendResponse JoinLive(Room &room, const json11::Json &body) {
    const std::string userId = body["user_id"].string_value();
    if (userId.empty()) {
        return Refusal(4001, "缺少用户");
    }
    std::lock_guard<std::mutex> lock(room.mutex);
    json11::Json::object *user = room.Find(userId);
    const bool already = user != nullptr && (*user)["on_stage"].int_value() == 1;
    if (room.bLimitStage && !already && room.OnStageCount() >= ConnectMicControl::kMaxOnStage) {
        return Refusal(30, "连麦人数已满");
    }
    // An unknown user joins as a teacher-role record on stage at the next sort. user is taken from
    // back() after the push_back, so it points at the new element.
    if (user == nullptr) {
        room.users.push_back(
            MakeUser(room.nNextId++, userId, body["from_user_name"].string_value(), 0, 1, 1, room.NextSort(), 0));
        user = &room.users.back();
    }
    (*user)["on_stage"] = 1;
    (*user)["connect_state"] = 2;
    (*user)["camera_on"] = body["camera_on"].int_value();
    (*user)["mic_on"] = body["mic_on"].int_value();
    return BackendResponse::Envelope("{}");
}

// The user stays in the list, marked off stage with connect_state 3. An unknown user or one not on
// stage gets code 4004.
BackendResponse QuitLive(Room &room, const json11::Json &body) {
    std::lock_guard<std::mutex> lock(room.mutex);
    json11::Json::object *user = room.Find(body["target_user_id"].string_value());
    if (user == nullptr || (*user)["on_stage"].int_value() != 1) {
        return Refusal(4004, "用户不在台上");
    }
    (*user)["on_stage"] = 0;
    (*user)["connect_state"] = 3;
    return BackendResponse::Envelope("{}");
}

// Answers with its own JSON, bizCode included, rather than through Refusal or Envelope. Only the
// device fields present as numbers in the body change.
BackendResponse SwitchDevice(Room &room, const json11::Json &body) {
    std::lock_guard<std::mutex> lock(room.mutex);
    json11::Json::object *user = room.Find(body["target_user_id"].string_value());
    if (user == nullptr || (*user)["on_stage"].int_value() != 1) {
        return BackendResponse::Json(R"({"code": 4004, "bizCode": 1, "msg": "用户不在台上", "data": null})");
    }
    for (const char *key : {"camera_on", "mic_on"}) {
        if (body[key].is_number()) {
            (*user)[key] = body[key].int_value();
        }
    }
    return BackendResponse::Json(R"({"code": 0, "bizCode": 0, "msg": "操作成功", "data": {}})");
}

// Each lambda holds the shared_ptr, so the room lives as long as any route does.
void AddRoutes(BackendServer &server, const std::shared_ptr<Room> &room) {
    const std::string base = kBase;
    server.Route(base + "_live_client/connect/connect_user_list",
                 [room](const BackendRequest &) { return ListUsers(*room); });
    // Only checks that to_user_id is present; the room is left unchanged.
    server.Route(base + "_live_client/connect/agree-applied", [](const BackendRequest &request) {
        return Body(request)["to_user_id"].string_value().empty() ? Refusal(4001, "缺少用户")
                                                                  : BackendResponse::Envelope("{}");
    });
    // Any JSON object is accepted and gets the same invite id.
    server.Route(base + "_live_client/connect/invite_connect", [](const BackendRequest &request) {
        return Body(request).is_object() ? BackendResponse::Envelope(R"({"invite_id": 88})")
                                         : Refusal(4000, "参数错误");
    });
    server.Route(base + "_live_client/v2/join_live", [room](const BackendRequest &request) {
        const json11::Json body = Body(request);
        BackendResponse response = JoinLive(*room, body);
        std::string err;
        const json11::Json answer = json11::Json::parse(response.strBody, err);
        // The push goes out only when the answer's code is 0, so a refused join notifies nobody.
        // It runs after JoinLive has released the lock.
        if (answer["code"].is_number() && answer["code"].int_value() == 0) {
            Push(*room, json11::Json::object{{"ext_desc", "connect_success"},
                                             {"from_user_id", body["user_id"].string_value()},
                                             {"from_user_name", body["from_user_name"].string_value()},
                                             {"from_user_avatar", body["from_user_avatar"].string_value()}});
        }
        return response;
    });
    server.Route(base + "_live_client/v2/quit_live", [room](const BackendRequest &request) {
        // The update is pushed whether or not the quit was refused; switch_device below does the
        // same.
        BackendResponse response = QuitLive(*room, Body(request));
        Push(*room, json11::Json::object{});
        return response;
    });
    server.Route(base + "_live_client/v2/get_auto_connect_mic_state", [room](const BackendRequest &) {
        std::lock_guard<std::mutex> lock(room->mutex);
        return BackendResponse::Envelope(room->bAutoConnectMic ? R"({"state": true})" : R"({"state": false})");
    });
    server.Route(base + "_live_client/v2/update_auto_connect_mic_state", [room](const BackendRequest &request) {
        const json11::Json body = Body(request);
        // Only a JSON boolean is accepted, so 1 or "true" is refused.
        if (!body["state"].is_bool()) {
            return Refusal(4000, "参数错误");
        }
        std::lock_guard<std::mutex> lock(room->mutex);
        room->bAutoConnectMic = body["state"].bool_value();
        return BackendResponse::Envelope("{}");
    });
    server.Route(base + "_live_client/v3/switch_device", [room](const BackendRequest &request) {
        BackendResponse response = SwitchDevice(*room, Body(request));
        Push(*room, json11::Json::object{});
        return response;
    });
    server.Route(base + "yq.base.get_invite_short_url/1.0.0", [](const BackendRequest &request) {
        // A missing alive_id leaves both URLs ending right after the fixed prefix.
        const std::string alive = Body(request)["alive_id"].string_value();
        return BackendResponse::Envelope(
            json11::Json(json11::Json::object{{"invite_url", "https://h5.yq.localhost/i/" + alive},
                                              {"wx_code_url", "https://h5.yq.localhost/i/" + alive + ".png"}})
                .dump());
    });
}

} // namespace

ConnectMicControl::ConnectMicControl(std::shared_ptr<ConnectMicRoom> room) : m_pRoom(std::move(room)) {}

// No duplicate check; userType is 1 only for roleType 2, and the camera starts on.
void ConnectMicControl::AddUser(const std::string &userId, const std::string &name, int roleType, bool onStage) {
    std::lock_guard<std::mutex> lock(m_pRoom->mutex);
    m_pRoom->users.push_back(MakeUser(m_pRoom->nNextId++, userId, name, roleType == 2 ? 1 : 0, roleType,
                                      onStage ? 1 : 0, m_pRoom->NextSort(), 1));
}

// Changes on_stage alone, leaving connect_state as it was.
bool ConnectMicControl::SetOnStage(const std::string &userId, bool onStage) {
    return SetField(userId, "on_stage", onStage ? 1 : 0);
}

// Sets or adds any key on the user's record. Returns false, changing nothing, when the id is
// unknown.
bool ConnectMicControl::SetField(const std::string &userId, const std::string &key, int value) {
    std::lock_guard<std::mutex> lock(m_pRoom->mutex);
    json11::Json::object *user = m_pRoom->Find(userId);
    if (user == nullptr) {
        return false;
    }
    (*user)[key] = value;
    return true;
}

// Returns a copy, so the caller holds no reference into the room; an unknown id gives null.
json11::Json ConnectMicControl::User(const std::string &userId) const {
    std::lock_guard<std::mutex> lock(m_pRoom->mutex);
    const json11::Json::object *user = m_pRoom->Find(userId);
    return user == nullptr ? json11::Json() : json11::Json(*user);
}

int ConnectMicControl::OnStageCount() const {
    std::lock_guard<std::mutex> lock(m_pRoom->mutex);
    return m_pRoom->OnStageCount();
}

void ConnectMicControl::SetPushSink(ConnectMicPushSink sink) {
    std::lock_guard<std::mutex> lock(m_pRoom->mutex);
    m_pRoom->sink = std::move(sink);
}

// Sends the same empty update the quit and device routes send.
void ConnectMicControl::PushUpdate() {
    Push(*m_pRoom, json11::Json::object{});
}

// User takes and releases the lock before Push takes it again. An unknown id sends an empty name
// and avatar.
void ConnectMicControl::PushConnectSuccess(const std::string &userId) {
    const json11::Json user = User(userId);
    Push(*m_pRoom, json11::Json::object{{"ext_desc", "connect_success"},
                                        {"from_user_id", userId},
                                        {"from_user_name", user["user_name"].string_value()},
                                        {"from_user_avatar", user["avatar"].string_value()}});
}

// The default room has no stage limit and no basic room info route.
std::shared_ptr<ConnectMicControl> AddConnectMicRoutes(BackendServer &server) {
    auto room = std::make_shared<ConnectMicRoom>();
    AddRoutes(server, room);
    return std::make_shared<ConnectMicControl>(room);
}

std::shared_ptr<ConnectMicControl> AddConnectMicRoutes(BackendServer &server, const ConnectMicRoomDesc &desc) {
    auto room = std::make_shared<ConnectMicRoom>(desc);
    AddRoutes(server, room);
    // Built once from the description and captured by value, so every request gets the same room
    // info.
    const json11::Json info = json11::Json::object{
        {"app_id", "app1"},
        {"alive_id", "l_room1"},
        {"user_id", desc.strOwnUserId},
        {"main_teacher_name", desc.strMainTeacherName},
        {"main_teacher_user_id", desc.strMainTeacherId},
        {"main_teacher_avatar", "https://img.yq.localhost/avatar/" + desc.strMainTeacherId + ".png"},
        {"push_state", 0},
        {"is_round_table_on", desc.bRoundTable ? 1 : 0},
        {"trtc_pc_sdk_app_id", "1400000001"},
        {"trtc_pc_sign", "eJyrVgrxCdYrSy1SslIy0jNQ0gHzM1NS80oyM8EiyaWpmRWJJZnpQM"},
        {"room_id", desc.strRoomId},
        {"group_id", desc.strGroupId},
        {"alive_title", "春季公开课"}};
    server.Route("/_qt_client/_live_client/v3/get_basic_room_info",
                 [info](const BackendRequest &) { return BackendResponse::Envelope(info.dump()); });
    return std::make_shared<ConnectMicControl>(room);
}

} // namespace yqbackend
