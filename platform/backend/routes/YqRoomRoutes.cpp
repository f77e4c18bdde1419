/*
 * Registers fixed answers for room entry, room information, lecturer and teacher changes, live
 * start and stop, and relay tasks. Every route goes through JsonRoute, so a handler runs only when
 * the body parses as a JSON object. Every handler ignores the parsed body and returns literal
 * data, mostly passed through Ok to the server's envelope. change_lecturer instead writes its
 * whole reply itself. No state is shared between routes, so they may be called in any order.
 */
#include "YqRoomRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

#include <functional>
#include <string>

namespace yqbackend {

namespace {

// Runs the handler for a JSON object body; refuses anything else.
RouteHandler JsonRoute(std::function<BackendResponse(const json11::Json &)> handler) {
    // The lambda captures handler by value, so it outlives this call, and each request's body is
    // parsed afresh.
    return [handler](const BackendRequest &request) {
        std::string err;
        const json11::Json body = json11::Json::parse(request.strBody, err);
        // A parse error and valid JSON that is not an object, such as "[]" or "1", both take this
        // branch.
        if (!err.empty() || !body.is_object()) {
            // The refusal is a complete reply written with Json rather than Envelope, so it
            // carries its own code 400 and requestId.
            return BackendResponse::Json(R"({"code": 400, "msg": "invalid body", "requestId": "room-bad"})");
        }
        return handler(body);
    };
}

// Takes JSON text, not a Json value, and passes it to Envelope unparsed.
BackendResponse Ok(const std::string &data) {
    return BackendResponse::Envelope(data);
}

} // namespace

// Each call binds one path to one handler; the handlers differ only in the literal they answer.
void AddRoomRoutes(BackendServer &server) {
    // Entering and leaving accept any JSON object and answer an empty data object.
    server.Route("/_qt_client/_live_client/v2/enter_room", JsonRoute([](const json11::Json &) { return Ok("{}"); }));
    server.Route("/_qt_client/_live_client/v2/leave_room", JsonRoute([](const json11::Json &) { return Ok("{}"); }));
    // The ids here (app1, l_room1, u_teacher, room 3001) are the same room that the other answers
    // describe.
    server.Route("/_qt_client/_live_client/v3/get_basic_room_info", JsonRoute([](const json11::Json &) {
                     return Ok(R"({"app_id": "app1", "alive_id": "l_room1", "user_id": "u_teacher",
                         "main_teacher_name": "王老师", "main_teacher_user_id": "u_teacher",
                         "main_teacher_avatar": "https://img.yq.localhost/avatar/u_teacher.png",
                         "push_state": 0, "is_round_table_on": 0, "trtc_pc_sdk_app_id": "1400000001",
                         "trtc_pc_sign": "eJyrVgrxCdYrSy1SslIy0jNQ0gHzM1NS80oyM8EiyaWpmRWJJZnpQM",
                         "room_id": "3001", "group_id": "@TGS#aroom1", "alive_title": "春季公开课"})");
                 }));
    // white_board nests its own user and task ids. The background fields give type 1 with a
    // default image URL.
    server.Route("/_qt_client/_live_client/v3/get_additional_room_info", JsonRoute([](const json11::Json &) {
                     return Ok(R"({"user_type": 1, "is_heat_on": 1, "wx_nickname": "王老师",
                         "wx_avatar": "https://img.yq.localhost/wx/u_teacher.png",
                         "white_board": {"user_id": "u_board", "task_id": "task-7", "push_state": 0},
                         "user_title": "讲师", "view_count": 128, "app_version_type": 2, "version_type_sub": 1,
                         "is_can_exceptional": 0, "is_show_view_count": 1, "is_show_reward": 0,
                         "is_online_on": 1, "is_online_list": 1, "is_prize_on": 0, "is_sign_in_on": 1,
                         "is_red_packet_on": 0, "is_open_vote": 1, "is_open_qus": 1, "zb_start_at": 1765700000,
                         "live_push_time_limit_minutes": 240, "first_actual_start_time": 0,
                         "current_background_type": 1,
                         "current_background_value": "https://img.yq.localhost/bg/default.png"})");
                 }));
    server.Route("/_qt_client/_live_client/v3/get_trova_err_config", JsonRoute([](const json11::Json &) {
                     return Ok(R"({"button_type": "link", "content_text": "直播间异常，请联系管理员",
                         "button_text": "查看帮助", "button_url": "https://h5.yq.localhost/help/live-error"})");
                 }));
    // Bypasses Ok: code, msg, data and requestId are written here directly.
    server.Route("/_qt_client/_alive/client/change_lecturer", JsonRoute([](const json11::Json &) {
                     return BackendResponse::Json(R"({"code": 0, "msg": "ok", "data": {}, "requestId": "lect-1"})");
                 }));
    server.Route("/_qt_client/_live_client/set_current_teacher",
                 JsonRoute([](const json11::Json &) { return Ok("{}"); }));
    // Unlike the others, this path has no "/_qt_client" prefix. It answers is_successful 1.
    server.Route("/_alive/client/to_rush_start_live",
                 JsonRoute([](const json11::Json &) { return Ok(R"({"is_successful": 1})"); }));
    server.Route("/_qt_client/_alive/client/manual_stop", JsonRoute([](const json11::Json &) { return Ok("{}"); }));
    // Answers four share addresses for l_room1.
    server.Route("/_qt_client/_alive/pc_teacher/teacher_go_to_alive", JsonRoute([](const json11::Json &) {
                     return Ok(R"({"page_url": "https://h5.yq.localhost/live/l_room1",
                         "short_url": "https://s.yq.localhost/aB3x", "little_program":
                         "https://img.yq.localhost/qr/l_room1.png", "short_page_url": "https://s.yq.localhost/pL9q"})");
                 }));
    // Here data is a JSON array of two tasks, in states 2 and 1, not an object.
    server.Route("/_qt_client/_live_client_inside/retweet/get_trtc_retweet_list", JsonRoute([](const json11::Json &) {
                     return Ok(R"([{"task_id": "rt-1", "task_state": 2}, {"task_id": "rt-2", "task_state": 1}])");
                 }));
}

} // namespace yqbackend
