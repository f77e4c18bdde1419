#include "YqConnectMicRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

#include <algorithm>
#include <memory>
#include <mutex>

namespace yqbackend {
namespace {

constexpr const char *kBase = "/_qt_client/";

json11::Json Body(const BackendRequest &request) {
    std::string err;
    return json11::Json::parse(request.strBody, err);
}

BackendResponse Refusal(int code, const std::string &msg) {
    return BackendResponse::Json(
        json11::Json(
            json11::Json::object{{"code", code}, {"msg", msg}, {"data", nullptr}, {"requestId", "test-request"}})
            .dump());
}

json11::Json::object User(int id, const std::string &userId, const std::string &name, int userType, int roleType,
                          int onStage, int sort, int cameraOn) {
    return {{"id", id},
            {"app_id", "app-test"},
            {"alive_id", "l_test_alive"},
            {"wy_roomid", "room-1001"},
            {"user_id", userId},
            {"user_name", name},
            {"avatar", "https://h5.yq.localhost/avatar/" + userId + ".png"},
            {"role_name", roleType == 1 ? "讲师" : "学员"},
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

// The room shared by the routes.
struct Room {
    std::mutex mutex;
    std::vector<json11::Json::object> users;
    bool bAutoConnectMic = false;
    int nNextId = 4;

    Room() {
        users.push_back(User(1, "u-main-teacher", "主讲老师", 0, 1, 1, 1, 1));
        users.push_back(User(2, "u-teacher-2", "助教老师", 0, 1, 1, 2, 0));
        users.push_back(User(3, "u-student-7", "学员七", 1, 2, 0, 3, 0));
    }

    json11::Json::object *Find(const std::string &userId) {
        auto it = std::find_if(users.begin(), users.end(), [&](const json11::Json::object &user) {
            return user.at("user_id").string_value() == userId;
        });
        return it == users.end() ? nullptr : &*it;
    }

    int NextSort() const {
        int sort = 0;
        for (const auto &user : users) {
            sort = std::max(sort, user.at("sort").int_value());
        }
        return sort + 1;
    }
};

BackendResponse ListUsers(Room &room) {
    std::lock_guard<std::mutex> lock(room.mutex);
    json11::Json::array list(room.users.begin(), room.users.end());
    return BackendResponse::Envelope(
        json11::Json(json11::Json::object{{"total", static_cast<int>(list.size())}, {"list", list}}).dump());
}

BackendResponse JoinLive(Room &room, const json11::Json &body) {
    const std::string userId = body["user_id"].string_value();
    if (userId.empty()) {
        return Refusal(4001, "缺少用户");
    }
    std::lock_guard<std::mutex> lock(room.mutex);
    json11::Json::object *user = room.Find(userId);
    if (user == nullptr) {
        room.users.push_back(
            User(room.nNextId++, userId, body["from_user_name"].string_value(), 0, 1, 1, room.NextSort(), 0));
        user = &room.users.back();
    }
    (*user)["on_stage"] = 1;
    (*user)["connect_state"] = 2;
    (*user)["camera_on"] = body["camera_on"].int_value();
    (*user)["mic_on"] = body["mic_on"].int_value();
    return BackendResponse::Envelope("{}");
}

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

} // namespace

void AddConnectMicRoutes(BackendServer &server) {
    auto room = std::make_shared<Room>();
    const std::string base = kBase;
    server.Route(base + "_live_client/connect/connect_user_list",
                 [room](const BackendRequest &) { return ListUsers(*room); });
    server.Route(base + "_live_client/connect/agree-applied", [](const BackendRequest &request) {
        return Body(request)["to_user_id"].string_value().empty() ? Refusal(4001, "缺少用户")
                                                                  : BackendResponse::Envelope("{}");
    });
    server.Route(base + "_live_client/connect/invite_connect", [](const BackendRequest &request) {
        return Body(request).is_object() ? BackendResponse::Envelope(R"({"invite_id": 88})")
                                         : Refusal(4000, "参数错误");
    });
    server.Route(base + "_live_client/v2/join_live",
                 [room](const BackendRequest &request) { return JoinLive(*room, Body(request)); });
    server.Route(base + "_live_client/v2/quit_live",
                 [room](const BackendRequest &request) { return QuitLive(*room, Body(request)); });
    server.Route(base + "_live_client/v2/get_auto_connect_mic_state", [room](const BackendRequest &) {
        std::lock_guard<std::mutex> lock(room->mutex);
        return BackendResponse::Envelope(room->bAutoConnectMic ? R"({"state": true})" : R"({"state": false})");
    });
    server.Route(base + "_live_client/v2/update_auto_connect_mic_state", [room](const BackendRequest &request) {
        const json11::Json body = Body(request);
        if (!body["state"].is_bool()) {
            return Refusal(4000, "参数错误");
        }
        std::lock_guard<std::mutex> lock(room->mutex);
        room->bAutoConnectMic = body["state"].bool_value();
        return BackendResponse::Envelope("{}");
    });
    server.Route(base + "_live_client/v3/switch_device",
                 [room](const BackendRequest &request) { return SwitchDevice(*room, Body(request)); });
    server.Route(base + "yq.base.get_invite_short_url/1.0.0", [](const BackendRequest &request) {
        const std::string alive = Body(request)["alive_id"].string_value();
        return BackendResponse::Envelope(
            json11::Json(json11::Json::object{{"invite_url", "https://h5.yq.localhost/i/" + alive},
                                              {"wx_code_url", "https://h5.yq.localhost/i/" + alive + ".png"}})
                .dump());
    });
}

} // namespace yqbackend
