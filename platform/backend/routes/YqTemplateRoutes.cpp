/*
 * Keeps the room's mix-template state in one Templates object that every route's lambda shares
 * through a shared_ptr, with a mutex around each access. Writes store all or part of a request
 * body, and get_current_custom_template reads back the custom template. The material state is
 * written and read as a boolean. A bad body gets Refusal with code 4000 and leaves the state
 * unchanged.
 */
#include "YqTemplateRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

#include <memory>
#include <mutex>

namespace yqbackend {
namespace {

// Ends with a slash, so routes append "v2/..." or "update_sort" directly.
constexpr const char *kBase = "/_qt_client/_live_client/";

// The parse error is dropped; json11 returns a null Json on failure, so callers detect bad input
// only by type checks.
json11::Json Body(const BackendRequest &request) {
    std::string err;
    return json11::Json::parse(request.strBody, err);
}

// Built through json11 so msg is escaped; data is null.
BackendResponse Refusal(const std::string &msg) {
    return BackendResponse::Json(
        json11::Json(
            json11::Json::object{{"code", 4000}, {"msg", msg}, {"data", nullptr}, {"requestId", "test-request"}})
            .dump());
}

// Every member below is read and written only while mutex is held.
struct Templates {
    std::mutex mutex;
    json11::Json plain = json11::Json::object();
    // Starts with layout_type 8 and a single entry: u-main-teacher at 0,0 filling 1920x1080.
    json11::Json::object custom{
        {"layout_type", 8},
        {"mcu_mix_scene", 9},
        {"operating_scene", 9},
        {"pip_state", 0},
        {"shared_user_id", ""},
        {"custom_layout_arr", json11::Json::array{json11::Json::object{{"user_id", "u-main-teacher"},
                                                                       {"location_x", 0},
                                                                       {"location_y", 0},
                                                                       {"image_width", 1920},
                                                                       {"image_height", 1080},
                                                                       {"z_order", 1},
                                                                       {"append_stream_type", 0},
                                                                       {"render_mode", 0}}}},
    };
    bool bUsingCustom = false;
    bool bMaterialState = false;
    json11::Json sort = json11::Json::array();
};

// Keeps the template members of an update; everything else of the body
// (identity, notification flag) is not part of the template.
BackendResponse UpdateCustom(Templates &templates, const json11::Json &body) {
    // custom_layout_arr must be an array; the other template keys are optional.
    if (!body.is_object() || !body["custom_layout_arr"].is_array()) {
        return Refusal("模板数据错误");
    }
    // Locked only after validation, so a refused body never touches the state.
    std::lock_guard<std::mutex> lock(templates.mutex);
    // Example: the state holds pip_state 0 and an update has no pip_state; the next get answers
    // without a pip_state key. Other absent keys keep their old values.
    templates.custom.erase("pip_state"); // absent from an update: none
    for (const char *key :
         {"layout_type", "mcu_mix_scene", "operating_scene", "pip_state", "shared_user_id", "custom_layout_arr"}) {
        // A key sent as an explicit null counts as absent. Keys outside this list, such as
        // identity fields, are dropped.
        if (!body[key].is_null()) {
            templates.custom[key] = body[key];
        }
    }
    return BackendResponse::Envelope("{}");
}

} // namespace

void AddTemplateRoutes(BackendServer &server) {
    // One Templates instance shared by every lambda below; it lives as long as any of them.
    auto templates = std::make_shared<Templates>();
    const std::string base = kBase;
    server.Route(base + "v2/update_template", [templates](const BackendRequest &request) {
        const json11::Json body = Body(request);
        // Any JSON object is accepted and replaces the whole plain template.
        if (!body.is_object()) {
            return Refusal("参数错误");
        }
        std::lock_guard<std::mutex> lock(templates->mutex);
        templates->plain = body;
        return BackendResponse::Envelope("{}");
    });
    server.Route(base + "v2/get_current_custom_template", [templates](const BackendRequest &) {
        std::lock_guard<std::mutex> lock(templates->mutex);
        // json11 objects are key-ordered maps, so the dump lists keys alphabetically whatever
        // order updates used.
        return BackendResponse::Envelope(json11::Json(templates->custom).dump());
    });
    server.Route(base + "v2/update_custom_template",
                 [templates](const BackendRequest &request) { return UpdateCustom(*templates, Body(request)); });
    server.Route(base + "v2/use_custom_template", [templates](const BackendRequest &) {
        std::lock_guard<std::mutex> lock(templates->mutex);
        // Only ever set to true here; no route clears it.
        templates->bUsingCustom = true;
        return BackendResponse::Envelope("{}");
    });
    server.Route(base + "v2/get_custom_material_state", [templates](const BackendRequest &) {
        std::lock_guard<std::mutex> lock(templates->mutex);
        return BackendResponse::Envelope(templates->bMaterialState ? R"({"state": true})" : R"({"state": false})");
    });
    server.Route(base + "v2/update_custom_material_state", [templates](const BackendRequest &request) {
        const json11::Json body = Body(request);
        // No object check is needed: json11 indexing on a non-object yields null, which fails both
        // tests. user_id is required but not stored.
        if (!body["state"].is_bool() || !body["user_id"].is_string()) {
            return Refusal("参数错误");
        }
        std::lock_guard<std::mutex> lock(templates->mutex);
        templates->bMaterialState = body["state"].bool_value();
        return BackendResponse::Envelope("{}");
    });
    // This path has no "v2/" segment.
    server.Route(base + "update_sort", [templates](const BackendRequest &request) {
        const json11::Json body = Body(request);
        // The whole array replaces the previous order; its elements' types are not checked.
        if (!body["user_ids"].is_array()) {
            return Refusal("参数错误");
        }
        std::lock_guard<std::mutex> lock(templates->mutex);
        templates->sort = body["user_ids"];
        return BackendResponse::Envelope("{}");
    });
}

} // namespace yqbackend
