/*
 * Backend calls for upload credentials and for the feedback flow: temporary object-storage keys,
 * the question catalogue in two shapes, and sending a feedback body. Each call builds a
 * RequestUrlParams with a path and a JSON body and passes it to SendBackendRequestWithResponse. It
 * then copies only the members whose JSON type matches into its out parameters. The helpers in the
 * anonymous namespace do that typed reading, so a missing or mistyped member gives an empty text
 * or no entry rather than an error.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendLog.h"
#include "YqHttpRequestParams.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"
#include "YqTextLookup.h"
#include "YqUtils.h"

// ---- Upload token and feedback ----

namespace {
namespace uploadfeedback {

// The request body shared by both question queries: alive id, app id and token, all taken from the
// caller's parameters.
json11::Json RequestBody(const YqBackendModel::YqRequestParam &param) {
    return json11::Json::object{{"alive_id", param.strAliveId}, {"app_id", param.strAppId}, {"token", param.strToken}};
}

// Appends the string value of each array element. A non-array adds nothing, and a non-string
// element is pushed as an empty text, because that is what string_value returns for it.
void ReadTexts(const json11::Json &list, std::vector<std::string> &out) {
    for (const json11::Json &item : list.array_items()) {
        out.push_back(item.string_value());
    }
}

// Appends one entry per element of a catalogue array; anything else adds nothing.
void ReadCatalogue(const json11::Json &catalogue, std::vector<YqBackendModel::FeedbackBackendData> &out) {
    if (!catalogue.is_array()) {
        return;
    }
    for (const json11::Json &group : catalogue.array_items()) {
        YqBackendModel::FeedbackBackendData entry;
        ReadTexts(group["list"], entry.vecList);
        ReadTexts(group["list_en"], entry.vecListEn);
        entry.strName = group["name"].string_value();
        entry.strNameEn = group["name_en"].string_value();
        out.push_back(std::move(entry));
    }
}

// Overwrites the field only when the member is a string, so a missing key keeps the caller's
// previous value.
void SetText(const json11::Json &value, std::string &field) {
    if (value.is_string()) {
        field = value.string_value();
    }
}

} // namespace uploadfeedback
} // namespace

bool YqBackend::GetCosToken(std::string &strRegion, std::string &strBucket, int64_t &nAppId,
                            std::string &strTmpSecretKey, std::string &strTmpSecretId, std::string &strSessionToken,
                            std::string &strGroupImgPath) {
    YQ_LOG_INFO("获取COS令牌信息：");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "_alive/client/uploader_file_auth";
    // App id and token come from the shared request-parameter cache, not from arguments, so they
    // must already be stored before this call.
    request.jsonBody = json11::Json::object{
        {"app_id", Cache::GetInstance()->GetString("YqRequestParamCache.strAppId")},
        {"token", Cache::GetInstance()->GetString("YqRequestParamCache.strToken")},
    };
    json11::Json data;
    // Without a credentials object there is nothing to upload with: a failure.
    const bool ok = SendBackendRequestWithResponse(request, data) && data["credentials"].is_object();
    if (ok) {
        const json11::Json &credentials = data["credentials"];
        uploadfeedback::SetText(data["cos_region"], strRegion);
        uploadfeedback::SetText(data["cos_bucket"], strBucket);
        uploadfeedback::SetText(data["group_img_path"], strGroupImgPath);
        // The app id arrives as text. strtoll reads its leading decimal digits ("123abc" gives
        // 123) and gives 0 when there are none.
        if (data["cos_app_id"].is_string()) {
            nAppId = std::strtoll(data["cos_app_id"].string_value().c_str(), nullptr, 10);
        }
        uploadfeedback::SetText(credentials["tmpSecretKey"], strTmpSecretKey);
        uploadfeedback::SetText(credentials["tmpSecretId"], strTmpSecretId);
        uploadfeedback::SetText(credentials["sessionToken"], strSessionToken);
    }
    YQ_BACKEND_LOG_END("获取COS令牌信息", ok);
    return ok;
}

bool YqBackend::GetFeedbackQuestionNew(const YqBackendModel::YqRequestParam &param,
                                       std::vector<YqBackendModel::FeedbackBackendData> &out) {
    YQ_BACKEND_LOG_BEGIN("获取反馈问题");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "yq.log.common.get_question/1.0.0";
    request.jsonBody = uploadfeedback::RequestBody(param);
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(request, data);
    if (ok) {
        // The server's data is read directly as the catalogue array. Any other shape leaves out
        // unchanged while ok stays true.
        uploadfeedback::ReadCatalogue(data, out);
    } else {
        // The default catalogue of the UI texts: {"data": [...]}.
        std::string err;
        const json11::Json defaults =
            json11::Json::parse(YqTextLookup::GetInstance()->Str("YqBackend.FeedbackDefault"), err);
        // On failure, out is filled from the default text, yet the method still returns false, so
        // the caller can tell the catalogue is a fallback. If that text does not parse, the result
        // is null, its "data" is null, and nothing is added.
        uploadfeedback::ReadCatalogue(defaults["data"], out);
    }
    YQ_BACKEND_LOG_END("获取反馈问题", ok);
    return ok;
}

bool YqBackend::GetFeedbackQuestion(const YqBackendModel::YqRequestParam &param, std::vector<std::string> &out) {
    YQ_BACKEND_LOG_BEGIN("获取反馈问题");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "bcs/v1/log/yq.big_class.common.question";
    request.jsonBody = uploadfeedback::RequestBody(param);
    json11::Json data;
    const bool ok = SendBackendRequestWithResponse(request, data);
    // A successful call whose data is not an object with an "alive" array adds nothing but still
    // returns true.
    if (ok && YqUtils::CheckJsonIsValid(data, YqCommonDef::BASIC_DATA_TYPE_OBJECT) && data["alive"].is_array()) {
        uploadfeedback::ReadTexts(data["alive"], out);
    }
    YQ_BACKEND_LOG_END("获取反馈问题", ok);
    return ok;
}

bool YqBackend::SendFeedback(const YqBackendModel::YqRequestParam &, const std::string &strBody) {
    YQ_BACKEND_LOG_BEGIN("发送反馈");
    YqBackendModel::RequestUrlParams request;
    request.strPath = "bcs/v1/log/yq.big_class.user.feedback_add";
    // Raw mode returns the unconverted reply. FormatCustomResponseToJson turns it into the answer
    // object that is checked below.
    request.bRawResponse = true;
    if (strBody.empty()) {
        request.jsonBody = json11::Json::object();
    } else {
        std::string err;
        request.jsonBody = json11::Json::parse(strBody, err); // null (an empty body) when it does not parse
    }
    json11::Json raw;
    bool ok = SendBackendRequestWithResponse(request, raw);
    // The transfer alone is not enough: the server must have taken it.
    json11::Json answer;
    YqUtils::FormatCustomResponseToJson(raw, answer);
    const json11::Json &code = answer["code"];
    // Success needs the transfer, an object answer and no nonzero numeric code. A missing or
    // non-numeric code is accepted: {"code":0} and {} pass, while {"code":5} fails.
    ok = ok && YqUtils::CheckJsonIsValid(answer, YqCommonDef::BASIC_DATA_TYPE_OBJECT) &&
         !(code.is_number() && code.int_value() != 0);
    YQ_BACKEND_LOG_END("发送反馈", ok);
    return ok;
}
