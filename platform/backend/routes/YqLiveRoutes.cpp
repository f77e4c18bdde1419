#include "YqLiveRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

#include <atomic>
#include <memory>
#include <string>

namespace yqbackend {

namespace {

bool IsJsonObject(const std::string &text) {
    std::string err;
    return json11::Json::parse(text, err).is_object() && err.empty();
}

BackendResponse Refused() {
    return BackendResponse::Json(R"({"code": 400, "msg": "invalid body", "requestId": "live-bad"})");
}

} // namespace

void AddLiveRoutes(BackendServer &server) {
    auto pushState = std::make_shared<std::atomic<int>>(0);
    server.Route("/_qt_client/_live_client/start_live", [pushState](const BackendRequest &request) {
        if (!IsJsonObject(request.strBody)) {
            return Refused();
        }
        pushState->store(1);
        return BackendResponse::Json(R"({"code": 0, "msg": "ok", "data": {}, "requestId": "start-1"})");
    });
    server.Route("/_qt_client/_live_client/stop_live", [pushState](const BackendRequest &request) {
        if (!IsJsonObject(request.strBody)) {
            return Refused();
        }
        pushState->store(0);
        return BackendResponse::Envelope("{}");
    });
    server.Route("/_qt_client/_live_client/v2/get_push_state", [pushState](const BackendRequest &request) {
        if (!IsJsonObject(request.strBody)) {
            return Refused();
        }
        return BackendResponse::Envelope(R"({"push_state": )" + std::to_string(pushState->load()) + "}");
    });
    for (const char *path : {"/_qt_client/_live_client/update_quality", "/_qt_client/_live_client/v2/update_quality"}) {
        server.Route(path, [](const BackendRequest &request) {
            return IsJsonObject(request.strBody) ? BackendResponse::Envelope("{}") : Refused();
        });
    }
}

} // namespace yqbackend
