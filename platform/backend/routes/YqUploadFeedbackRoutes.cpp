/*
 * Registers fixed answers for the temporary upload credentials, the two feedback-question
 * catalogues and the feedback submission. The routes keep no state.
 */
#include "YqUploadFeedbackRoutes.h"

#include "BackendServer.h"

namespace yqbackend {

void AddUploadFeedbackRoutes(BackendServer &server) {
    // The credentials and expiredTime are literals, identical on every call.
    server.Answer("/_qt_client/_alive/client/uploader_file_auth", BackendResponse::Envelope(R"({
        "cos_region": "ap-shanghai", "cos_bucket": "live-1250000000", "cos_app_id": "1250000000",
        "group_img_path": "alive/img/",
        "credentials": {"tmpSecretId": "TMP-ID-test", "tmpSecretKey": "TMP-KEY-test",
                        "sessionToken": "TMP-SESSION-test"},
        "expiredTime": 1700001800})"));
    // In each group, list and list_en run in parallel, one English label per Chinese entry.
    server.Answer("/_qt_client/yq.log.common.get_question/1.0.0", BackendResponse::Envelope(R"([
        {"name": "画面问题", "name_en": "Video", "list": ["画面卡顿", "画面黑屏"],
         "list_en": ["Video stutters", "Black screen"]},
        {"name": "声音问题", "name_en": "Audio", "list": ["没有声音"], "list_en": ["No sound"]}])"));
    server.Answer("/_qt_client/bcs/v1/log/yq.big_class.common.question",
                  BackendResponse::Envelope(R"({"alive": ["直播卡顿", "无法开播", "其他"]})"));
    // Written with Json, not Envelope, so this reply has no data member.
    server.Answer("/_qt_client/bcs/v1/log/yq.big_class.user.feedback_add",
                  BackendResponse::Json(R"({"code": 0, "msg": "ok", "requestId": "test-request"})"));
}

} // namespace yqbackend
