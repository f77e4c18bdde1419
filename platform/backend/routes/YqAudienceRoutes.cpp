/*
 * Registers fixed audience answers built from AudienceFixture, so a test can compare what the
 * client shows against those constants.
 */
#include "YqAudienceRoutes.h"

#include <string>

namespace yqbackend {

void AddAudienceRoutes(BackendServer &server) {
    // One total feeds both the online list and the count, so the two agree, even though the list
    // carries a single entry.
    const std::string total = std::to_string(AudienceFixture::kOnlineTotal);
    server.Answer(
        "/_qt_client/_live_client/online_user_list",
        BackendResponse::Envelope(R"({"list": [{"nickname": "学员甲", "user_id": "u_s1"}], "total": )" + total + "}"));
    server.Answer("/_qt_client/_live_client/online_user_count/2.0.0",
                  BackendResponse::Envelope(R"({"total": )" + total + "}"));
    server.Answer("/_thumbs/heat", BackendResponse::Envelope(std::to_string(AudienceFixture::kHeat)));
    // The like count is sent as a JSON string, while the heat goes out as a bare number.
    server.Answer("/_thumbs/thumb_count",
                  BackendResponse::Envelope(R"({"thumb_count": ")" + std::to_string(AudienceFixture::kLikes) +
                                            R"(", "thumb_switch": "1"})"));
    server.Answer("/_thumbs/report_heat", BackendResponse::Envelope("{}"));
}

} // namespace yqbackend
