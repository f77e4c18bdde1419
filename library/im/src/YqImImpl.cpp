#include "YqImImpl.h"

#include <ImSdk.h>

#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using JsonPtr = std::unique_ptr<json_t, decltype(&json_decref)>;
using TextPtr = std::unique_ptr<char, decltype(&std::free)>;

const char *OrEmpty(const char *text) {
    return text ? text : "";
}

// Quotes and backslashes escaped, control bytes as \u escapes; other bytes
// unchanged, so any folder gives a valid JSON string of the same bytes.
std::string JsonEscape(const std::string &text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof(escape), "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

// Serialised with the encode-any flag only: default separators, no indent,
// keys in the order they were added.
std::string Dump(const JsonPtr &object) {
    TextPtr text(json_dumps(object.get(), JSON_ENCODE_ANY), &std::free);
    return text ? std::string(text.get()) : std::string();
}

// json_string refuses text that is not UTF-8; the key is then missing and
// the builder gives up.
bool SetString(const JsonPtr &object, const char *key, const char *value) {
    return json_object_set_new(object.get(), key, json_string(OrEmpty(value))) == 0;
}

bool SetInteger(const JsonPtr &object, const char *key, json_int_t value) {
    return json_object_set_new(object.get(), key, json_integer(value)) == 0;
}

} // namespace

YqImImpl::~YqImImpl() {
    TIMUninit();
}

std::string YqImImpl::InitConfigJson(const char *folder) {
    const std::string escaped = JsonEscape(OrEmpty(folder));
    return "{\"sdk_config_config_file_path\":\"" + escaped + "\", \"sdk_config_log_file_path\":\"" + escaped + "\"}";
}

std::string YqImImpl::GroupCreateJson(const char *groupName) {
    JsonPtr object(json_object(), &json_decref);
    if (!object) {
        return std::string();
    }
    bool ok = SetString(object, "create_group_param_group_id", "");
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
    ok = ok && SetInteger(object, "group_modify_member_info_shutup_time", seconds);
    return ok ? Dump(object) : std::string();
}
