/*
 * Handles the upload-credential, feedback-question and feedback-submission calls. The first two
 * send a body built from cached ids and tokens through QueueEnvelopeRequest and emit the data as
 * text only when the code is API_RET_OK. SendFeedback posts the caller's text directly, after
 * reformatting it through json11, and reduces the answer to one code.
 */
#include "YqNetworkManager.h"

#include "Cache.h"
#include "YqCommonQuery.h"
#include "YqNetwork.h"
#include "YqNetworkManagerRequest.h"
#include "YqNumberText.h"

// ---- Upload token and feedback ----
namespace {
namespace uploadfeedback {

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

// The caller's feedback text as json11 writes it: {} for an empty text,
// null for one that does not parse.
std::string FeedbackBody(const std::string &text) {
    if (text.empty()) {
        // An empty text is sent as "{}".
        return json11::Json(json11::Json::object()).dump();
    }
    std::string err;
    const json11::Json parsed = json11::Json::parse(text, err);
    // The text is parsed and dumped again, so {"a": 1} goes out as {"a":1} and "abc" goes out as
    // "null".
    return err.empty() ? parsed.dump() : json11::Json().dump();
}

// Whether the server took the feedback: a JSON answer whose numeric "code",
// when it has one, is 0.
int FeedbackResult(int code, const std::string &answer) {
    if (code != API_RET_OK) {
        return code;
    }
    std::string err;
    const json11::Json json = json11::Json::parse(answer, err);
    // A bare number or string parses without error but is still refused; only an object or an
    // array passes.
    if (!err.empty() || !(json.is_object() || json.is_array())) {
        return API_RET_NOT_JSON;
    }
    const json11::Json &serverCode = json["code"];
    // An array, or an object with no numeric "code", counts as accepted.
    return serverCode.is_number() && serverCode.int_value() != 0 ? API_RET_SERVER_CODE : API_RET_OK;
}

} // namespace uploadfeedback
} // namespace

void YqNetworkManager::GetCosToken(const std::string &strTimestamp, const std::string &strLocalPath) {
    // This token comes from the login cache, whereas GetFeedbackQuestionNew takes it from the
    // request-param cache. strTimestamp and strLocalPath are only echoed on the signal.
    const std::string body = json11::Json(json11::Json::object{
                                              {"app_id", uploadfeedback::CacheText("YqRequestParamCache.strAppId")},
                                              {"token", uploadfeedback::CacheText("YqLoginCache.strToken")},
                                          })
                                 .dump();
    // The credentials travel only in the signal; nothing of them is logged here.
    QueueEnvelopeRequest("_alive/client/uploader_file_auth", body, false,
                         [this, strTimestamp, strLocalPath](int code, const json11::Json &data) {
                             emit sigGetCosToken(code, code == API_RET_OK ? data.dump() : std::string(), strTimestamp,
                                                 strLocalPath);
                         });
}

void YqNetworkManager::GetFeedbackQuestionNew() {
    const std::string body = json11::Json(json11::Json::object{
                                              {"app_id", uploadfeedback::CacheText("YqRequestParamCache.strAppId")},
                                              {"token", uploadfeedback::CacheText("YqRequestParamCache.strToken")},
                                              {"alive_id", uploadfeedback::CacheText("YqRequestParamCache.strAliveId")},
                                          })
                                 .dump();
    QueueEnvelopeRequest("yq.log.common.get_question/1.0.0", body, false, [this](int code, const json11::Json &data) {
        // On any code other than API_RET_OK, listeners get an empty text instead of data.
        emit sigGetFeedbackQuestionNew(code, code == API_RET_OK ? data.dump() : std::string());
    });
}

void YqNetworkManager::SendFeedback(const std::string &strBody) {
    // Only the path and the body are set; the method, host and timeout keep their defaults from
    // YqHttpRequestParams.
    YqHttpRequestParams params;
    params.strPath = "bcs/v1/log/yq.big_class.user.feedback_add";
    params.strBody = uploadfeedback::FeedbackBody(strBody);
    YqSingleton<YqNetwork>::GetInstance()->RequestAsync(params, [this](int code, const std::string &answer) {
        emit sigSendFeedback(uploadfeedback::FeedbackResult(code, answer));
    });
}
