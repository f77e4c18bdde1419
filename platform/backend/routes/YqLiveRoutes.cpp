/*
 * Answers the gateway's live start, stop, push-state and quality routes around one shared control
 * object. Start and stop flip the control's started flag, and each push-state request then takes
 * the next scripted answer. A test sets the script or start code before the client calls and reads
 * the poll count afterwards. The control's mutex serializes these calls across server threads.
 */
#include "YqLiveRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

#include <string>

namespace yqbackend {

namespace {

// Only text that parses to an object passes, so arrays, numbers and empty bodies are refused.
bool IsJsonObject(const std::string &text) {
    std::string err;
    return json11::Json::parse(text, err).is_object() && err.empty();
}

BackendResponse Refused() {
    return BackendResponse::Json(R"({"code": 400, "msg": "invalid body", "requestId": "live-bad"})");
}

} // namespace

void YqLiveRouteControl::SetPushScript(const std::vector<int> &script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = script;
}

void YqLiveRouteControl::SetStartCode(int code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nStartCode = code;
}

int YqLiveRouteControl::StartCode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nStartCode;
}

int YqLiveRouteControl::PollsSinceStart() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPolls;
}

// Resetting the poll count makes a script replay from its first entry after each accepted start.
void YqLiveRouteControl::OnStart() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStarted = true;
    m_nPolls = 0;
}

void YqLiveRouteControl::OnStop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStarted = false;
}

// Before a start, or after a stop, the answer is 0 and no poll is counted. Otherwise the poll
// index picks the script entry, clamped to the last one; e.g. the script {1, kFail, 0} answers 1,
// then status 500, then 0 on every later poll.
int YqLiveRouteControl::NextPushAnswer() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bStarted) {
        return 0;
    }
    const int index = m_nPolls++;
    if (m_script.empty()) {
        return 1;
    }
    return m_script[std::min<size_t>(static_cast<size_t>(index), m_script.size() - 1)];
}

std::shared_ptr<YqLiveRouteControl> AddLiveRoutes(BackendServer &server) {
    auto control = std::make_shared<YqLiveRouteControl>();
    server.Route("/_qt_client/_live_client/start_live", [control](const BackendRequest &request) {
        if (!IsJsonObject(request.strBody)) {
            return Refused();
        }
        const int code = control->StartCode();
        // A non-zero code leaves the started flag and poll count as they were, so push state keeps
        // its earlier answers.
        if (code == 0) {
            control->OnStart();
        }
        return BackendResponse::Json(R"({"code": )" + std::to_string(code) +
                                     R"(, "msg": "ok", "data": {}, "requestId": "start-1"})");
    });
    server.Route("/_qt_client/_live_client/stop_live", [control](const BackendRequest &request) {
        if (!IsJsonObject(request.strBody)) {
            return Refused();
        }
        control->OnStop();
        return BackendResponse::Envelope("{}");
    });
    server.Route("/_qt_client/_live_client/v2/get_push_state", [control](const BackendRequest &request) {
        if (!IsJsonObject(request.strBody)) {
            return Refused();
        }
        const int answer = control->NextPushAnswer();
        if (answer == YqLiveRouteControl::kFail) {
            return BackendResponse::Text("push state unavailable", 500);
        }
        if (answer == YqLiveRouteControl::kBadJson) {
            // A truncated JSON body, so parsing it fails.
            return BackendResponse::Json("{\"code\": 0, \"data\": ");
        }
        return BackendResponse::Envelope(R"({"push_state": )" + std::to_string(answer) + "}");
    });
    // Both quality paths only check the body and keep no state.
    for (const char *path : {"/_qt_client/_live_client/update_quality", "/_qt_client/_live_client/v2/update_quality"}) {
        server.Route(path, [](const BackendRequest &request) {
            return IsJsonObject(request.strBody) ? BackendResponse::Envelope("{}") : Refused();
        });
    }
    return control;
}

} // namespace yqbackend
