/*
 * Registers fixed answers for the link check, web token and community routes. The jump URL and the
 * community info name the same community id, so a test can follow one into the other.
 */
#include "YqCommunityRoutes.h"

#include "BackendServer.h"

namespace yqbackend {

void AddCommunityRoutes(BackendServer &server) {
    server.Answer("/_qt_client/yq.base.alive.info_by_link/1.0.0", BackendResponse::Envelope(R"({
        "alive_id": "l_6500a1", "app_id": "app-1", "alive_state": 1, "title": "公开课"})"));
    server.Answer("/_qt_client/yq.base.get_ko_token/1.0.0", BackendResponse::Envelope(R"({"ko_token": "KO-test"})"));
    server.Answer("/_qt_client/_alive/client/alive_jump_community",
                  BackendResponse::Envelope(R"({"jumpUrl": "https://h5.yq.localhost/community/c_100"})"));
    server.Answer("/_qt_client/_alive/client/community/get_alive_community_info", BackendResponse::Envelope(R"({
        "is_bind_community": 1, "community_item": {"community_id": "c_100", "title": "学习圈"}})"));
}

} // namespace yqbackend
