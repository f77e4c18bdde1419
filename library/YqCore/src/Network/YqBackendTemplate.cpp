/*
 * Sends the live client's mix-template, camera-order, background, courseware and whiteboard
 * requests to the backend. Each YqBackend method builds a JSON body, most of them starting from
 * AppAndAlive(param). It posts that body with PostRequest to one path, brackets the call with the
 * begin and end log macros and returns whether the send succeeded. Only GetCurrentCustomTemplateV2
 * and BackgroundInfo read an answer: they parse it with the helpers of mix_template_sync and
 * room_materials_sync and store the result in the YqLiveRoomCache singleton. The helpers turn
 * backend JSON into cache records and back, leaving any member of the wrong type at its fresh
 * default.
 */
#include "YqBackend.h"

#include "Cache.h"
#include "YqBackendHelpers.h"
#include "YqBackendLog.h"
#include "YqHttpRequestParams.h"
#include "YqLogDef.h"
#include "YqNumberText.h"
#include "YqRedact.h"

using yqbackendhelpers::AppAndAlive;
using yqbackendhelpers::CacheText;
using yqbackendhelpers::IsContainer;
using yqbackendhelpers::PostRequest;

// ---- Mix templates ----

namespace mix_template_sync {

// Copies the member only when it is a JSON number, so a missing, null or string value leaves field
// untouched; json11's int_value casts doubles, so 3.7 arrives as 3.
void TakeInt(const json11::Json &from, const char *key, int &field) {
    if (from[key].is_number()) {
        field = from[key].int_value();
    }
}

// Builds one layout item from an element of custom_layout_arr; a missing or non-string user_id
// leaves strUserId at its default, as TakeInt does for the seven integer members.
YqBackendModel::_MixStreamItemInfo ParseItem(const json11::Json &from) {
    YqBackendModel::_MixStreamItemInfo item;
    if (from["user_id"].is_string()) {
        item.strUserId = from["user_id"].string_value();
    }
    TakeInt(from, "image_width", item.nImageWidth);
    TakeInt(from, "image_height", item.nImageHeight);
    TakeInt(from, "location_x", item.nLocationX);
    TakeInt(from, "location_y", item.nLocationY);
    TakeInt(from, "z_order", item.nZOrder);
    TakeInt(from, "append_stream_type", item.nAppendStreamType);
    TakeInt(from, "render_mode", item.nRenderMode);
    return item;
}

// A template as the backend answers it; members of the wrong type keep the
// values of a fresh record.
YqCustomMixStreamCache ParseTemplate(const json11::Json &data) {
    // Starting from a fresh record means every member the answer lacks keeps its constructor
    // value; when data is an array, every key lookup yields null and the whole record stays fresh.
    YqCustomMixStreamCache mix;
    TakeInt(data, "layout_type", mix.nLayoutType);
    TakeInt(data, "mcu_mix_scene", mix.nMcuMixScene);
    TakeInt(data, "operating_scene", mix.nOperatingScene);
    if (data["shared_user_id"].is_string()) {
        mix.strSharedUserId = data["shared_user_id"].string_value();
    }
    TakeInt(data, "pip_state", mix.nPipState);
    // array_items() yields an empty list for anything that is not an array, so a missing
    // custom_layout_arr gives no items; elements that are not objects are skipped and the kept
    // ones keep the answer's order.
    for (const json11::Json &element : data["custom_layout_arr"].array_items()) {
        if (element.is_object()) {
            mix.vecItems.push_back(ParseItem(element));
        }
    }
    return mix;
}

// Writes all eight item members unconditionally under the same keys ParseItem reads, so a parsed
// template can be sent back without renaming; an empty vecItems gives an empty array.
json11::Json::array LayoutItems(const YqCustomMixStreamCache &mix) {
    json11::Json::array items;
    for (const YqBackendModel::_MixStreamItemInfo &item : mix.vecItems) {
        items.push_back(json11::Json::object{
            {"user_id", item.strUserId},
            {"image_width", item.nImageWidth},
            {"image_height", item.nImageHeight},
            {"location_x", item.nLocationX},
            {"location_y", item.nLocationY},
            {"z_order", item.nZOrder},
            {"append_stream_type", item.nAppendStreamType},
            {"render_mode", item.nRenderMode},
        });
    }
    return items;
}

} // namespace mix_template_sync

// app_id and alive_id are read from the Cache store keys instead of from AppAndAlive, and every
// other member is copied from param as is.
bool YqBackend::UpdateTemplateV2(const YqBackendModel::YqUpdateTemplateParam &param) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("更新混流");
    const json11::Json::object body{
        {"alive_id", CacheText("YqRequestParamCache.strAliveId")},
        {"app_id", CacheText("YqRequestParamCache.strAppId")},
        {"user_id", param.strUserId},
        {"append_stream", param.strAppendStream},
        {"append_stream_id", param.strAppendStreamId},
        {"is_round_table", param.nIsRoundTable},
        {"camera_x", param.nCameraX},
        {"camera_y", param.nCameraY},
        {"camera_width", param.nCameraWidth},
        {"camera_height", param.nCameraHeight},
        {"append_stream_x", param.nAppendStreamX},
        {"append_stream_y", param.nAppendStreamY},
        {"append_stream_width", param.nAppendStreamWidth},
        {"append_stream_height", param.nAppendStreamHeight},
        {"background_color", param.nBackgroundColor},
    };
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/v2/update_template", body));
    YQ_BACKEND_LOG_END("更新混流", ok);
    return ok;
}

// Fetches the room's current custom template and, on success, replaces the cached mix-stream
// record with the parsed one.
bool YqBackend::GetCurrentCustomTemplateV2(const YqBackendModel::YqRequestParam &param) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("获取当前自定义模板数据");
    json11::Json out;
    const bool ok = SendBackendRequestWithResponse(
        PostRequest("_live_client/v2/get_current_custom_template", AppAndAlive(param)), out);
    // A successful answer that is neither object nor array leaves the cache untouched yet still
    // returns true; an array answer stores a fresh default record, since ParseTemplate finds none
    // of its keys in it.
    if (ok && (out.is_object() || out.is_array())) {
        YqLiveRoomCache::GetInstance()->SetCustomMixStreamCache(ParseTemplate(out));
    }
    YQ_BACKEND_LOG_END("获取当前自定义模板数据", ok);
    return ok;
}

// Serialises mix into the body after the AppAndAlive members; since the body is a map, keys set
// here overwrite any of the same name coming from AppAndAlive.
bool YqBackend::UpdateCustomTemplateV2(const YqBackendModel::YqRequestParam &param, const YqCustomMixStreamCache &mix) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("更新自定义混流模板");
    json11::Json::object body = AppAndAlive(param);
    body["layout_type"] = mix.nLayoutType;
    body["mcu_mix_scene"] = mix.nMcuMixScene;
    body["operating_scene"] = mix.nOperatingScene;
    // Sent as true on every call of this overload; the string overloads send whatever the caller's
    // text holds.
    body["is_need_notified_others"] = true;
    body["shared_user_id"] = mix.strSharedUserId;
    // With nPipState at -1 the key is left out of the body; any other value, 0 included, is sent.
    if (mix.nPipState != -1) {
        body["pip_state"] = mix.nPipState;
    }
    body["custom_layout_arr"] = LayoutItems(mix);
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/v2/update_custom_template", body));
    YQ_BACKEND_LOG_END("更新自定义混流模板", ok);
    return ok;
}

// Posts caller-built JSON text as the body without adding app_id or alive_id here; any parse error
// replaces the result with a null value.
bool YqBackend::UpdateCustomTemplateV2(const std::string &strBody) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("更新自定义混流模板");
    std::string err;
    json11::Json body = json11::Json::parse(strBody, err);
    if (!err.empty()) {
        body = json11::Json(); // sent as an empty body
    }
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/v2/update_custom_template", body));
    YQ_BACKEND_LOG_END("更新自定义混流模板", ok);
    return ok;
}

// Logs the five extra values, then sends strBody exactly as the one-argument overload does.
bool YqBackend::UpdateCustomTemplateV2(const std::string &strBody, const std::string &strUserId,
                                       const std::string &sharedUserId, int nPIPState, int nOperateScene,
                                       int nCurrentScene) {
    YQ_LOG_INFO("UserId = %s, SharedUserId = %s, PIPState = %d, OperateScene = %d, CurrentScene = %d",
                strUserId.c_str(), sharedUserId.c_str(), nPIPState, nOperateScene, nCurrentScene);
    return UpdateCustomTemplateV2(strBody);
}

// Posts only the AppAndAlive members to use_custom_template; no answer is read.
bool YqBackend::UseCustomTemplateV2(const YqBackendModel::YqRequestParam &param) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("使用自定义模式直播");
    const bool ok =
        SendBackendRequestWithOutResponse(PostRequest("_live_client/v2/use_custom_template", AppAndAlive(param)));
    YQ_BACKEND_LOG_END("使用自定义模式直播", ok);
    return ok;
}

// The answer is not read, so nothing is cached: the return value only reports whether the post
// went through.
bool YqBackend::GetCustomMaterialStateV2(const YqBackendModel::YqRequestParam &param) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("获取素材状态");
    const bool ok =
        SendBackendRequestWithOutResponse(PostRequest("_live_client/v2/get_custom_material_state", AppAndAlive(param)));
    YQ_BACKEND_LOG_END("获取素材状态", ok);
    return ok;
}

bool YqBackend::UpdateCustomMaterialStateV2(const YqBackendModel::YqRequestParam &param, const char *szUserId,
                                            bool bState) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("设置素材状态");
    bool ok = false;
    // Checked first because building the body from a null char pointer would construct a
    // std::string from nullptr, which is undefined; the call then returns false without sending.
    if (szUserId == nullptr) {
        YQ_LOG_ERROR("No user id given: nothing is sent.");
    } else {
        json11::Json::object body = AppAndAlive(param);
        body["user_id"] = szUserId;
        body["state"] = bState;
        ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/v2/update_custom_material_state", body));
    }
    YQ_BACKEND_LOG_END("设置素材状态", ok);
    return ok;
}

// Sends the new camera order as user_ids, keeping the order of the pUserIds run.
bool YqBackend::UpdateSort(const YqBackendModel::YqRequestParam &param, const YqBackendModel::YqUpdateSortParam &sort) {
    using namespace mix_template_sync;
    YQ_BACKEND_LOG_BEGIN("修改摄像头排序");
    bool ok = false;
    // Rejects a negative count, or a positive count with no array; a count of 0 with a null
    // pointer is allowed and sends an empty user_ids array.
    if (sort.nUserIdCount < 0 || (sort.nUserIdCount > 0 && sort.pUserIds == nullptr)) {
        YQ_LOG_ERROR("Bad user id run (%d ids): nothing is sent.", sort.nUserIdCount);
    } else {
        json11::Json::object body = AppAndAlive(param);
        body["wy_roomid"] = sort.strRoomId;
        json11::Json::array ids;
        // Reads exactly nUserIdCount entries, so pUserIds must point to at least that many; with a
        // count of 3 it reads pUserIds[0] to pUserIds[2].
        for (int i = 0; i < sort.nUserIdCount; ++i) {
            ids.push_back(sort.pUserIds[i]);
        }
        body["user_ids"] = ids;
        ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/update_sort", body));
    }
    YQ_BACKEND_LOG_END("修改摄像头排序", ok);
    return ok;
}

// ---- Room materials ----

namespace room_materials_sync {

// A part counts as in use only when state is the number 2; a string "2", a missing state or any
// other number does not.
bool IsInUse(const json11::Json &part) {
    return part["state"].is_number() && part["state"].int_value() == 2;
}

// Reads the background answer; false when neither part is an object.
bool ParseBackground(const json11::Json &data, YqCurrentBackground &background) {
    // Both parts are read independently; a part that is not an object leaves its members of
    // background unchanged.
    const json11::Json &image = data["background_image"];
    const json11::Json &colour = data["background_color"];
    if (image.is_object()) {
        if (IsInUse(image)) {
            background.nType = 1;
        }
        if (image["background_value"].is_string()) {
            background.strImage = image["background_value"].string_value();
        }
    }
    if (colour.is_object()) {
        if (IsInUse(colour)) {
            background.nType = 2; // the colour wins when both are marked
        }
        if (colour["background_value"].is_string()) {
            background.strValue = colour["background_value"].string_value();
        }
    }
    // True when at least one part is an object, even if neither is marked in use, in which case
    // nType keeps the value background came with; image state 2 with colour state 1 gives nType 1.
    return image.is_object() || colour.is_object();
}

} // namespace room_materials_sync

bool YqBackend::BackgroundInfo(const YqBackendModel::YqRequestParam &param) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("获取直播间背景信息");
    json11::Json out;
    // ok turns false when the send fails or the answer is neither object nor array; an array
    // passes this check, but ParseBackground then finds no object parts and returns false.
    bool ok = SendBackendRequestWithResponse(PostRequest("_live_client/background_info", AppAndAlive(param)), out) &&
              (out.is_object() || out.is_array());
    if (ok) {
        YqCurrentBackground background;
        ok = ParseBackground(out, background);
        if (ok) {
            // The cache is replaced only after a successful parse, so a failed fetch keeps the
            // last stored background.
            YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(background);
        }
    }
    YQ_BACKEND_LOG_END("获取直播间背景信息", ok);
    return ok;
}

bool YqBackend::BackgroundImageSave(const YqBackendModel::YqRequestParam &param,
                                    const YqBackendModel::YqBackgroundImageSaveParam &image) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("保存并启用背景图");
    // Sends the image together with the identity of the user who saved it; no answer is read.
    json11::Json::object body = AppAndAlive(param);
    body["source_type"] = image.nSourceType;
    body["background_image"] = image.strBackgroundImage;
    body["user_id"] = image.strUserId;
    body["user_name"] = image.strUserName;
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/background_image_save", body));
    YQ_BACKEND_LOG_END("保存并启用背景图", ok);
    return ok;
}

bool YqBackend::BackgroundSave(const YqBackendModel::YqRequestParam &param,
                               const YqBackendModel::YqBackgroundSaveParam &background) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("保存背景");
    json11::Json::object body = AppAndAlive(param);
    body["source_type"] = background.nSourceType;
    body["background_type"] = background.nBackgroundType;
    // Colour and image are both nested under background_value on every call, whatever
    // nBackgroundType says.
    body["background_value"] = json11::Json::object{{"background_color", background.nBackgroundColor},
                                                    {"background_image", background.strBackgroundImage}};
    body["user_id"] = background.strUserId;
    body["user_name"] = background.strUserName;
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/background_save", body));
    YQ_BACKEND_LOG_END("保存背景", ok);
    return ok;
}

bool YqBackend::BackgroundSet(const YqBackendModel::YqRequestParam &param,
                              const YqBackendModel::YqBackgroundSetParam &background) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("删除/启用背景");
    json11::Json::object body = AppAndAlive(param);
    body["operation_type"] = background.nOperationType;
    body["background_type"] = background.nBackgroundType;
    // Here background_value is the integer nBackgroundValue, not the nested object BackgroundSave
    // sends.
    body["background_value"] = background.nBackgroundValue;
    body["source_type"] = background.nSourceType;
    body["user_id"] = background.strUserId;
    body["user_name"] = background.strUserName;
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/background_set", body));
    YQ_BACKEND_LOG_END("删除/启用背景", ok);
    return ok;
}

bool YqBackend::ClearVirtualBgBeautyConfig(const YqBackendModel::YqRequestParam &, int) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("清空虚拟背景美颜参数");
    // The body is a default json11::Json value; no AppAndAlive members are added.
    const bool ok =
        SendBackendRequestWithOutResponse(PostRequest("_live_client/clear_user_client_conf", json11::Json()));
    YQ_BACKEND_LOG_END("清空虚拟背景美颜配置", ok);
    return ok;
}

bool YqBackend::CoursewareCreate(const YqBackendModel::YqRequestParam &param,
                                 const YqBackendModel::YqCoursewareCreateParam &courseware) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("新增课件");
    // Registers a courseware file with its paging and uploader details; every member is sent even
    // when empty.
    json11::Json::object body = AppAndAlive(param);
    body["fid"] = courseware.strFid;
    body["file_id"] = courseware.strFileId;
    body["file_name"] = courseware.strFileName;
    body["file_type"] = courseware.nFileType;
    body["active_page"] = courseware.nActivePage;
    body["active_user_id"] = courseware.strActiveUserId;
    body["active_user_name"] = courseware.strActiveUserName;
    body["thumbnail_url"] = courseware.strThumbnailUrl;
    body["page_count"] = courseware.nPageCount;
    body["upload_user_id"] = courseware.strUploadUserId;
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/coursewares/create", body));
    YQ_BACKEND_LOG_END("新增课件", ok);
    return ok;
}

bool YqBackend::CoursewareDelete(const YqBackendModel::YqRequestParam &param, const char *szFileId,
                                 const char *szUserId) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("删除课件");
    bool ok = false;
    // Both pointers are checked before any conversion, for the same reason as in
    // UpdateCustomMaterialStateV2; either one null means false and no request.
    if (szFileId == nullptr || szUserId == nullptr) {
        YQ_LOG_ERROR("No file id or user id given: nothing is sent.");
    } else {
        json11::Json::object body = AppAndAlive(param);
        body["file_id"] = szFileId;
        body["user_id"] = szUserId;
        ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/coursewares/delete", body));
    }
    YQ_BACKEND_LOG_END("删除课件", ok);
    return ok;
}

bool YqBackend::CoursewareUpdate(const YqBackendModel::YqRequestParam &param,
                                 const YqBackendModel::YqCoursewareUpdateParam &courseware) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("更新课件使用记录");
    // Records which page of file_id is active and who moved to it; the file's other details are
    // not sent.
    json11::Json::object body = AppAndAlive(param);
    body["file_id"] = courseware.strFileId;
    body["active_page"] = courseware.nActivePage;
    body["active_user_name"] = courseware.strActiveUserName;
    body["active_user_id"] = courseware.strActiveUserId;
    const bool ok = SendBackendRequestWithOutResponse(PostRequest("_live_client/coursewares/update", body));
    YQ_BACKEND_LOG_END("更新课件使用记录", ok);
    return ok;
}

bool YqBackend::UpdateUsingWhiteboard(const YqBackendModel::YqRequestParam &param,
                                      const YqBackendModel::UpdateUsingWhiteboardParam &whiteboard) {
    using namespace room_materials_sync;
    YQ_BACKEND_LOG_BEGIN("更新当前使用中白板");
    // Posts the whiteboard's active flag and page with the acting user; no answer is read.
    json11::Json::object body = AppAndAlive(param);
    body["active"] = whiteboard.bActive;
    body["active_page"] = whiteboard.nActivePage;
    body["active_user_name"] = whiteboard.strActiveUserName;
    body["active_user_id"] = whiteboard.strActiveUserId;
    const bool ok =
        SendBackendRequestWithOutResponse(PostRequest("_live_client/whiteboard/update_using_whiteboard", body));
    YQ_BACKEND_LOG_END("更新当前使用中白板", ok);
    return ok;
}
