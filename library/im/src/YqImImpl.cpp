/*
 * Builds the parameter texts the SDK takes and uninitialises it on destruction. The initialisation
 * text is assembled around a json11-escaped folder; the group texts are jansson objects filled key
 * by key, where any failed step makes the builder return an empty string that callers treat as
 * failure.
 */
#include "YqImImpl.h"

#include <ImSdk.h>

#include <jansson.h>
#include <json11.hpp>

#include <cstdlib>
#include <memory>

namespace {

using JsonPtr = std::unique_ptr<json_t, decltype(&json_decref)>;
using TextPtr = std::unique_ptr<char, decltype(&std::free)>;

// Null texts become empty, so no builder passes null to the JSON libraries.
const char *OrEmpty(const char *text) {
    return text ? text : "";
}

// Serialised with the encode-any flag only: default separators, no indent,
// keys in the order they were added.
std::string Dump(const JsonPtr &object) {
    // json_dumps returns malloc'd text, freed by std::free; null on failure gives an empty string.
    TextPtr text(json_dumps(object.get(), JSON_ENCODE_ANY), &std::free);
    return text ? std::string(text.get()) : std::string();
}

// json_string refuses text that is not UTF-8; the key is then missing and
// the builder gives up.
bool SetString(const JsonPtr &object, const char *key, const char *value) {
    // json_object_set_new takes the new value even when it fails, and a null value from
    // json_string makes it fail, so nothing leaks.
    return json_object_set_new(object.get(), key, json_string(OrEmpty(value))) == 0;
}

bool SetInteger(const JsonPtr &object, const char *key, json_int_t value) {
    return json_object_set_new(object.get(), key, json_integer(value)) == 0;
}

} // namespace

YqImImpl::~YqImImpl() {
    // Runs when the singleton's impl is destroyed.
    TIMUninit();
}

std::string YqImImpl::InitConfigJson(const char *folder) {
    // Any folder's bytes as a valid JSON string, in the SDK's own layout.
    const std::string path = json11::Json(OrEmpty(folder)).dump();
    // Example: folder /tmp/a"b becomes "/tmp/a\"b", used for both keys; a null folder gives "".
    return "{\"sdk_config_config_file_path\":" + path + ", \"sdk_config_log_file_path\":" + path + "}";
}

std::string YqImImpl::GroupCreateJson(const char *groupName) {
    JsonPtr object(json_object(), &json_decref);
    if (!object) {
        return std::string();
    }
    bool ok = SetString(object, "create_group_param_group_id", "");
    // Each step runs only while the previous ones succeeded.
    ok = ok && SetInteger(object, "create_group_param_group_type", 4);
    ok = ok && SetString(object, "create_group_param_group_name", groupName);
    ok = ok && json_object_set_new(object.get(), "create_group_param_group_member_array", json_array()) == 0;
    ok = ok && SetString(object, "create_group_param_notification", "group notification");
    ok = ok && SetString(object, "create_group_param_introduction", "group introduction");
    ok = ok && SetString(object, "create_group_param_face_url", "group face url");
    ok = ok && SetInteger(object, "create_group_param_max_member_num", 2000);
    ok = ok && SetInteger(object, "create_group_param_add_option", 2);
    return ok ? Dump(object) : std::string();
}

std::string YqImImpl::ShutupMemberJson(const char *groupId, const char *userId, int seconds) {
    JsonPtr object(json_object(), &json_decref);
    if (!object) {
        return std::string();
    }
    bool ok = SetString(object, "group_modify_member_info_group_id", groupId);
    ok = ok && SetString(object, "group_modify_member_info_identifier", userId);
    ok = ok && SetInteger(object, "group_modify_member_info_modify_flag", 4);
    // seconds is stored as a JSON integer, unchanged.
    ok = ok && SetInteger(object, "group_modify_member_info_shutup_time", seconds);
    return ok ? Dump(object) : std::string();
}
