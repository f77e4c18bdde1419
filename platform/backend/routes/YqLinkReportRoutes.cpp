/*
 * Registers one stateless report route that checks only the report's shape and answers with a
 * fixed JSON envelope.
 */
#include "YqLinkReportRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

namespace yqbackend {

void AddLinkReportRoutes(BackendServer &server) {
    server.Route("/report/alive_information", [](const BackendRequest &request) {
        std::string err;
        const json11::Json report = json11::Json::parse(request.strBody, err);
        // A report needs a string kpi_topic, and params may be absent (null) or an object, so an
        // array or number in params is refused.
        if (!err.empty() || !report["kpi_topic"].is_string() ||
            !(report["params"].is_null() || report["params"].is_object())) {
            return BackendResponse::Json(R"({"code": 400, "msg": "invalid report", "requestId": "report-bad"})");
        }
        return BackendResponse::Json(R"({"code": 0, "msg": "ok", "data": {}, "requestId": "report-1"})");
    });
}

} // namespace yqbackend
