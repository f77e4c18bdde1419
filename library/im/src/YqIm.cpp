/*
 * Wraps the IM SDK's C functions behind the singleton. Each member first checks the implementation
 * object, made with nothrow new in the constructor, and returns 1000 or a neutral value when it is
 * missing; otherwise it forwards the caller's arguments, callback and user data to the matching
 * SDK call and returns its result. Init stores the application id, and Login returns -1 until a
 * non-zero id is stored. Parameter texts come from YqImImpl, where an empty text makes the member
 * return -1 without calling the SDK. Two callback types carrying enumerations are cast to the
 * SDK's types, which the static assertions tie together.
 */
#include "YqIm.h"

#include "YqImImpl.h"

#include <ImSdk.h>

#include <new>
#include <string>

namespace {

// Returned by every member when the implementation object is missing.
constexpr int kNoImplementation = 1000;

// The wrapper's enumerations carry the SDK's values with the same underlying
// type, so its callback types are call-compatible with the SDK's; the cast
// goes through the generic function type to say so.
template <typename To, typename From> To CallbackCast(From cb) {
    // Converting between function pointer types through reinterpret_cast is allowed; calling
    // through the result relies on the matching signatures checked below.
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(cb));
}

static_assert(sizeof(YqIMConvEvent) == sizeof(ImSdkConvEvent), "enumerations must match the SDK's");
static_assert(sizeof(YqIMNetworkStatus) == sizeof(ImSdkNetworkStatus), "enumerations must match the SDK's");
// These pin the sizes and the last value of each enumeration, so a changed SDK header stops the
// build.
static_assert(static_cast<int>(YqIM_CONV_EVENT_START) == kImSdkConvEventStart, "SDK value");
static_assert(static_cast<int>(YqIM_NETWORK_STATUS_CONNECT_FAILED) == kImSdkNetworkConnectFailed, "SDK value");
static_assert(static_cast<int>(YqIM_LOGIN_STATUS_LOGGING_OUT) == kImSdkLoginStatusLoggingOut, "SDK value");

// Where the SDK writes a message id nobody asked for.
constexpr size_t kMessageIdSize = 128;

// The library exports the inline GetInstance as well: taking its address
// here emits it.
__attribute__((used)) YqIm *(*const g_exportGetInstance)() = &YqIm::GetInstance;

} // namespace

// nothrow leaves impl null on allocation failure instead of throwing out of GetInstance's static
// initialisation.
YqIm::YqIm() : impl(new (std::nothrow) YqImImpl()) {}

// Defined where YqImImpl is complete; deleting impl runs its destructor, which uninitialises the
// SDK.
YqIm::~YqIm() = default;

int YqIm::Init(unsigned int sdkAppId, const char *folder) {
    if (!impl) {
        return kNoImplementation;
    }
    // Stored whatever TIMInit returns, so Login's check passes after any Init with a non-zero id.
    impl->sdkAppId = sdkAppId;
    // The temporary string lives until the end of the full expression, so its text stays valid
    // throughout the call.
    return TIMInit(sdkAppId, YqImImpl::InitConfigJson(folder).c_str());
}

int YqIm::Uninit() {
    if (!impl) {
        return -1;
    }
    return TIMUninit();
}

int YqIm::Login(const char *userId, const char *userSig, const void *userData, YqImResultCallback cb) {
    if (!impl) {
        return kNoImplementation;
    }
    // An Init with id 0 keeps Login refused.
    if (impl->sdkAppId == 0) {
        return -1;
    }
    return TIMLogin(userId, userSig, cb, userData);
}

int YqIm::Logout(const char *userData, YqImResultCallback cb) {
    if (!impl) {
        return kNoImplementation;
    }
    return TIMLogout(cb, userData);
}

int YqIm::SendImMessage(const char *convId, int convType, const char *messageJson, char *messageIdBuffer,
                        const void *userData, YqImResultCallback cb) {
    if (!impl) {
        return kNoImplementation;
    }
    char discarded[kMessageIdSize] = {};
    // The SDK always gets a writable buffer: the caller's, or a zeroed local one that is dropped
    // on return.
    return TIMMsgSendMessage(convId, convType, messageJson, messageIdBuffer ? messageIdBuffer : discarded, cb,
                             userData);
}

int YqIm::GroupCreate(const char *groupName, YqImResultCallback cb, const void *userData) {
    if (!impl) {
        return kNoImplementation;
    }
    const std::string json = YqImImpl::GroupCreateJson(groupName);
    // A name that cannot be encoded stops here without calling the SDK.
    if (json.empty()) {
        return -1;
    }
    return TIMGroupCreate(json.c_str(), cb, userData);
}

int YqIm::GroupDelete(const char *groupId, YqImResultCallback cb) {
    if (!impl) {
        return kNoImplementation;
    }
    // Null user data, so the callback gets null back.
    return TIMGroupDelete(groupId, cb, nullptr);
}

int YqIm::GroupJoin(const char *groupId, YqImResultCallback cb, void *userData) {
    if (!impl) {
        return kNoImplementation;
    }
    // A fixed request text accompanies every join.
    return TIMGroupJoin(groupId, "Want Join Group, Thank you", cb, userData);
}

int YqIm::GroupQuit(const char *groupId, YqImResultCallback cb) {
    if (!impl) {
        return kNoImplementation;
    }
    return TIMGroupQuit(groupId, cb, nullptr);
}

int YqIm::ShutupGroupMember(const char *groupId, const char *userId, int seconds, YqImResultCallback cb) {
    if (!impl) {
        return kNoImplementation;
    }
    const std::string json = YqImImpl::ShutupMemberJson(groupId, userId, seconds);
    if (json.empty()) {
        return -1;
    }
    return TIMGroupModifyMemberInfo(json.c_str(), cb, nullptr);
}

int YqIm::SetConfig(const char *json, YqImResultCallback cb, const void *userData) {
    if (!impl) {
        return kNoImplementation;
    }
    return TIMSetConfig(json, cb, userData);
}

void YqIm::AddRecvNewMsgCallback(YqImRecvNewMsgCallback cb, const void *userData) {
    if (impl) {
        TIMAddRecvNewMsgCallback(cb, userData);
    }
}

void YqIm::RemoveRecvNewMsgCallback(YqImRecvNewMsgCallback cb) {
    if (impl) {
        TIMRemoveRecvNewMsgCallback(cb);
    }
}

void YqIm::SetConvEventCallback(YqImConvEventCallback cb, const void *userData) {
    if (impl) {
        TIMSetConvEventCallback(CallbackCast<ImSdkConvEventCallback>(cb), userData);
    }
}

void YqIm::SetGroupTipsEventCallback(YqImGroupTipsCallback cb, const void *userData) {
    if (impl) {
        TIMSetGroupTipsEventCallback(cb, userData);
    }
}

void YqIm::SetKickedOfflineCallback(YqImKickedOfflineCallback cb, const void *userData) {
    if (impl) {
        TIMSetKickedOfflineCallback(cb, userData);
    }
}

void YqIm::SetNetworkStatusListenerCallback(YqImNetworkStatusCallback cb, const void *userData) {
    if (impl) {
        TIMSetNetworkStatusListenerCallback(CallbackCast<ImSdkNetworkStatusCallback>(cb), userData);
    }
}

void YqIm::SetUserSigExpiredCallback(YqImUserSigExpiredCallback cb, const void *userData) {
    if (impl && userData) {
        TIMSetUserSigExpiredCallback(cb, userData);
    }
}

YqIMLoginStatus YqIm::GetIMLoginStatus() {
    if (!impl) {
        return YqIM_LOGIN_STATUS_NOT_LOGGED_IN;
    }
    // The SDK's status passes through as a number cast to the wrapper's enumeration.
    return static_cast<YqIMLoginStatus>(TIMGetLoginStatus());
}

const char *YqIm::GetSDKVersion() {
    if (!impl) {
        // An empty text, never null, when there is no implementation.
        return "";
    }
    return TIMGetSDKVersion();
}
