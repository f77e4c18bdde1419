/*
 * Registers fixed answers for the client-configuration routes. Each path gets one canned JSON body
 * wrapped by BackendResponse::Envelope, and the toolbox routes come from AddToolboxRoutes.
 */
#include "YqClientConfigRoutes.h"

#include "BackendServer.h"
#include "YqToolboxRoutes.h"

namespace yqbackend {

void AddClientConfigRoutes(BackendServer &server) {
    // The version check offers an optional update with an alert, since is_update is true and
    // is_must_update is false.
    server.Answer("/_qt_client/yq.base.open.check_version/1.0.0", BackendResponse::Envelope(R"({
        "is_alert": true, "is_full_update": false, "is_go_official": false, "is_must_update": false,
        "is_update": true, "remark": "修复已知问题", "url": "https://download.yq.localhost/update/3.9.0.1.zip",
        "version": "3.9.0.1"})"));
    server.Answer("/_qt_client/yq.base.open.get_welcome/1.0.0", BackendResponse::Envelope(R"({
        "is_available": true, "upload_log_switch": "1",
        "welcome": {"chinese": "欢迎使用直播客户端", "english": "Welcome to the live client"}})"));
    server.Answer("/_qt_client/yq.config.about/1.0.0", BackendResponse::Envelope(R"([
        {"name": "用户协议", "url": "https://h5.yq.localhost/agreement"},
        {"name": "隐私政策", "url": "https://h5.yq.localhost/privacy"}])"));
    server.Answer("/_qt_client/yq.config.live.get/1.0.0", BackendResponse::Envelope(R"({"user_live_config": {
        "audio_music": false, "audio_raise": true, "noise_reduction": 2, "open_camera_high": true,
        "quality": 3, "resolution": 1080}})"));
    // The set routes answer an empty object without reading the body. A saved setting is therefore
    // never reflected by the matching get route, which keeps its fixed values.
    server.Answer("/_qt_client/yq.config.live.set/1.0.0", BackendResponse::Envelope("{}"));
    server.Answer("/_qt_client/yq.config.beauty.get/1.0.0", BackendResponse::Envelope(R"({"beauty_config": {
        "effect": {"skin_smooth": 60, "skin_whiten": 40, "skin_sharp": 20, "reshape_overall": 30},
        "filter_makeup": {"is_select_filter": 1, "select_index": 2, "filter_value": 70, "makeup_value": 0},
        "virtual_image": 0, "open_beauty": true, "use_beauty_3_6_0": true,
        "virtual_bg": {"bg_list": [{"img_url": "https://cdn.yq.localhost/bg/1.png", "upload_time": "1700000000"}],
                       "use_background": "1", "use_background_path": "", "virtual_bg_active": false}}})"));
    server.Answer("/_qt_client/yq.config.beauty.set/1.0.0", BackendResponse::Envelope("{}"));
    server.Answer("/_qt_client/yq.config.screen_share_config_list/1.0.0",
                  BackendResponse::Envelope(R"([{"name": "QQMusic", "process": "QQMusic.exe"},
                                               {"name": "CloudMusic", "process": "cloudmusic.exe"}])"));
    // The toolbox layout routes are registered by their own module but belong to this family, so
    // callers get them through this one call.
    AddToolboxRoutes(server);
    server.Answer("/_qt_client/get_nation_code_by_ip", BackendResponse::Envelope(R"({"nation_code": "CN"})"));
}

} // namespace yqbackend
