#pragma once

#include "YqCoreExport.h"

#include <string>

// Masks credentials before a URL, request body or answer reaches the log:
// tokens, passwords, SMS codes, signatures and temporary cloud credentials;
// phone numbers keep only their first three and last four digits.
class YQCORE_API YqRedact {
public:
    // Query values of sensitive keys become "***".
    static std::string Url(const std::string &strUrl);
    // JSON texts get every sensitive text or number member masked at any
    // depth; other texts are treated as form or query text.
    static std::string Body(const std::string &strBody);
    // True for a key whose value must not be logged.
    static bool IsSensitiveKey(const std::string &strKey);
    // "13800000001" -> "138****0001"; seven characters or fewer all masked.
    static std::string Phone(const std::string &strPhone);

    static constexpr const char *kMask = "***";
};
