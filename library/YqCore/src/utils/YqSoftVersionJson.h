#pragma once

#include "YqBackendModel.h"

#include <json11.hpp>

// Copies the version answer's members into the record, each only when it has
// the JSON type of its field; a missing or mistyped member keeps the field.
inline void YqReadSoftVersion(const json11::Json &data, YqSoftwareVersion::tagYqSoftVersion &version) {
    const auto readBool = [&data](const char *key, bool &field) {
        if (data[key].is_bool()) {
            field = data[key].bool_value();
        }
    };
    const auto readText = [&data](const char *key, std::string &field) {
        if (data[key].is_string()) {
            field = data[key].string_value();
        }
    };
    readBool("is_alert", version.bIsAlert);
    readBool("is_full_update", version.bIsFullUpdate);
    readBool("is_must_update", version.bIsMustUpdate);
    readBool("is_update", version.bIsUpdate);
    readText("url", version.strUrl);
    readText("remark", version.strRemark);
    readText("version", version.strVersion);
    readBool("is_go_official", version.bIsGoOfficial);
}
