#pragma once

#include <cstdint>
#include <string>

// The wrapper's state, and the SDK parameter texts it builds.
class YqImImpl {
public:
    YqImImpl() = default;
    // Uninitialises the SDK, whatever state it is in.
    virtual ~YqImImpl();
    YqImImpl(const YqImImpl &) = delete;
    YqImImpl &operator=(const YqImImpl &) = delete;

    // The initialisation configuration: the folder for the SDK's
    // configuration and its log, escaped as a JSON string.
    static std::string InitConfigJson(const char *folder);
    // Empty when the text cannot be built (a name that is not UTF-8).
    static std::string GroupCreateJson(const char *groupName);
    static std::string ShutupMemberJson(const char *groupId, const char *userId, int seconds);

    uint32_t sdkAppId = 0;
};
