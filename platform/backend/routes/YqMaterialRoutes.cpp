/*
 * Answers the gateway's classroom-material routes over one shared Materials record: a background
 * image and colour, coursewares keyed by file id, and the whiteboard state. Each route lambda
 * holds that record by shared pointer and takes its mutex, so background_info reflects every
 * earlier save, set and delete. At most one background part is in use at a time, and saving an
 * image through background_image_save also switches to it.
 */
#include "YqMaterialRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

#include <map>
#include <memory>
#include <mutex>

namespace yqbackend {
namespace {

constexpr const char *kBase = "/_qt_client/_live_client/";
// Background part states: 0 for none, 1 saved, 2 in use.
constexpr int kInUse = 2;
constexpr int kSaved = 1;
constexpr int kImage = 1;
constexpr int kColour = 2;
constexpr int kEnable = 1;
constexpr int kDelete = 2;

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

// One background slot; an empty value means nothing is stored there.
struct Part {
    int nState = 0;
    std::string strValue;
    json11::Json Json() const { return json11::Json::object{{"state", nState}, {"background_value", strValue}}; }
};

struct Materials {
    std::mutex mutex;
    Part image{kSaved, "https://h5.yq.localhost/bg/classroom.png"};
    Part colour{kInUse, "16777215"};
    std::map<std::string, json11::Json> coursewares;
    json11::Json whiteboard = json11::Json::object();

    // Marks the chosen type in use and demotes the other to saved, or to 0 when it holds no value;
    // e.g. Use(kImage) with an empty colour gives image 2 and colour 0.
    void Use(int type) {
        image.nState = type == kImage ? kInUse : (image.strValue.empty() ? 0 : kSaved);
        colour.nState = type == kColour ? kInUse : (colour.strValue.empty() ? 0 : kSaved);
    }
};

BackendResponse SetBackground(Materials &materials, const json11::Json &body) {
    const int type = body["background_type"].int_value();
    if (type != kImage && type != kColour) {
        return Refusal(4000, "背景类型错误");
    }
    std::lock_guard<std::mutex> lock(materials.mutex);
    Part &part = type == kImage ? materials.image : materials.colour;
    // operation_type 1 enables the part and 2 clears it; enabling needs a stored value.
    switch (body["operation_type"].int_value()) {
    case kEnable:
        if (part.strValue.empty()) {
            return Refusal(4004, "背景不存在");
        }
        materials.Use(type);
        return BackendResponse::Envelope("{}");
    case kDelete:
        // Deleting resets value and state, so deleting the in-use part leaves no background in use
        // until another is enabled.
        part = Part();
        return BackendResponse::Envelope("{}");
    default:
        return Refusal(4000, "操作类型错误");
    }
}

BackendResponse ChangeCourseware(Materials &materials, const json11::Json &body, bool bDelete) {
    const std::string fileId = body["file_id"].string_value();
    std::lock_guard<std::mutex> lock(materials.mutex);
    auto it = materials.coursewares.find(fileId);
    if (it == materials.coursewares.end()) {
        return Refusal(4004, "课件不存在");
    }
    if (bDelete) {
        materials.coursewares.erase(it);
    } else {
        // An update replaces the whole stored record with the request body.
        it->second = body;
    }
    return BackendResponse::Envelope("{}");
}

} // namespace

void AddMaterialRoutes(BackendServer &server) {
    auto materials = std::make_shared<Materials>();
    const std::string base = kBase;
    server.Route(base + "background_info", [materials](const BackendRequest &) {
        std::lock_guard<std::mutex> lock(materials->mutex);
        return BackendResponse::Envelope(
            json11::Json(json11::Json::object{{"background_image", materials->image.Json()},
                                              {"background_color", materials->colour.Json()}})
                .dump());
    });
    server.Route(base + "background_image_save", [materials](const BackendRequest &request) {
        const json11::Json body = Body(request);
        // A missing, non-string or empty image is refused before the lock is taken.
        if (body["background_image"].string_value().empty()) {
            return Refusal(4000, "缺少背景图");
        }
        std::lock_guard<std::mutex> lock(materials->mutex);
        materials->image.strValue = body["background_image"].string_value();
        materials->Use(kImage);
        return BackendResponse::Envelope("{}");
    });
    server.Route(base + "background_save", [materials](const BackendRequest &request) {
        const json11::Json body = Body(request);
        const json11::Json &value = body["background_value"];
        const int type = body["background_type"].int_value();
        if (!value.is_object() || (type != kImage && type != kColour)) {
            return Refusal(4000, "参数错误");
        }
        std::lock_guard<std::mutex> lock(materials->mutex);
        Part &part = type == kImage ? materials->image : materials->colour;
        // A colour is stored as the decimal text of its integer, e.g. background_color 255 stores
        // "255", and a missing colour stores "0". The image text is taken as given, even when
        // empty.
        part.strValue = type == kImage ? value["background_image"].string_value()
                                       : std::to_string(value["background_color"].int_value());
        // Saving keeps an in-use part in use but never switches the background; a part that was 0
        // becomes saved.
        part.nState = part.nState == kInUse ? kInUse : kSaved;
        return BackendResponse::Envelope("{}");
    });
    server.Route(base + "background_set",
                 [materials](const BackendRequest &request) { return SetBackground(*materials, Body(request)); });
    // Keeps no state and always answers the fixed cleared flag.
    server.Route(base + "clear_user_client_conf",
                 [](const BackendRequest &) { return BackendResponse::Envelope(R"({"cleared": true})"); });
    server.Route(base + "coursewares/create", [materials](const BackendRequest &request) {
        const json11::Json body = Body(request);
        const std::string fileId = body["file_id"].string_value();
        if (fileId.empty()) {
            return Refusal(4000, "缺少文件");
        }
        std::lock_guard<std::mutex> lock(materials->mutex);
        // A repeated file_id overwrites the earlier record without growing the map. The answered
        // id is the count of stored files: creating a and b answers 1 and 2, and after deleting a,
        // creating c answers 2 again.
        materials->coursewares[fileId] = body;
        return BackendResponse::Envelope(
            json11::Json(json11::Json::object{{"id", static_cast<int>(materials->coursewares.size())}}).dump());
    });
    server.Route(base + "coursewares/delete", [materials](const BackendRequest &request) {
        return ChangeCourseware(*materials, Body(request), true);
    });
    server.Route(base + "coursewares/update", [materials](const BackendRequest &request) {
        return ChangeCourseware(*materials, Body(request), false);
    });
    server.Route(base + "whiteboard/update_using_whiteboard", [materials](const BackendRequest &request) {
        const json11::Json body = Body(request);
        // Only active must be a boolean; the whole body is then stored as the whiteboard state.
        if (!body["active"].is_bool()) {
            return Refusal(4000, "参数错误");
        }
        std::lock_guard<std::mutex> lock(materials->mutex);
        materials->whiteboard = body;
        return BackendResponse::Envelope("{}");
    });
}

} // namespace yqbackend
