#pragma once

// Plain-function IM SDK of our own: an in-process IM server with one client
// session per process. Parameters and results are JSON texts; results and
// events reach the registered callbacks on the SDK's own thread, never inside
// the call that caused them.

#include <stdint.h>

#if defined(IMSDK_LIBRARY)
#define IMSDK_API __attribute__((visibility("default")))
#else
#define IMSDK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of this SDK. 0 is success; the others are returned by a call
// that refuses its arguments or handed to a result callback.
enum ImSdkError {
    IMSDK_OK = 0,
    IMSDK_ERR_INVALID_PARAM = 7001,
    IMSDK_ERR_NOT_INITIALIZED = 7002,
    IMSDK_ERR_NOT_LOGGED_IN = 7003,
    IMSDK_ERR_INVALID_USER_SIG = 7004,
    IMSDK_ERR_ALREADY_LOGGED_IN = 7005,
    IMSDK_ERR_GROUP_NOT_FOUND = 7006,
    IMSDK_ERR_NOT_GROUP_MEMBER = 7007,
    IMSDK_ERR_GROUP_EXISTS = 7008,
    IMSDK_ERR_PERMISSION_DENIED = 7009,
    IMSDK_ERR_MEMBER_MUTED = 7010,
    IMSDK_ERR_NETWORK = 7011,
    IMSDK_ERR_INVALID_MESSAGE = 7012
};

enum ImSdkLoginStatus {
    kImSdkLoginStatusLoggedIn = 1,
    kImSdkLoginStatusLoggingIn = 2,
    kImSdkLoginStatusNotLoggedIn = 3,
    kImSdkLoginStatusLoggingOut = 4
};

enum ImSdkNetworkStatus {
    kImSdkNetworkConnected = 0,
    kImSdkNetworkDisconnected = 1,
    kImSdkNetworkConnecting = 2,
    kImSdkNetworkConnectFailed = 3
};

enum ImSdkConvEvent {
    kImSdkConvEventAdd = 0,
    kImSdkConvEventDel = 1,
    kImSdkConvEventUpdate = 2,
    kImSdkConvEventStart = 3,
    kImSdkConvEventFinish = 4
};

// Conversation types; messages go to groups only.
enum ImSdkConvType { kImSdkConvGroup = 2 };

// Group type and joining option accepted by TIMGroupCreate (other values are
// kept as given).
enum ImSdkGroupType { kImSdkGroupTypeAVChatRoom = 4 };

// Member modification flag: the mute time is set.
enum ImSdkModifyMemberFlag { kImSdkModifyMemberShutupTime = 4 };

typedef void (*ImSdkResultCallback)(int code, const char *desc, const char *json, const void *userData);
typedef void (*ImSdkRecvNewMsgCallback)(const char *jsonMsgArray, const void *userData);
typedef void (*ImSdkGroupTipsCallback)(const char *jsonTips, const void *userData);
typedef void (*ImSdkConvEventCallback)(enum ImSdkConvEvent event, const char *jsonConvArray, const void *userData);
typedef void (*ImSdkNetworkStatusCallback)(enum ImSdkNetworkStatus status, int code, const char *desc,
                                           const void *userData);
typedef void (*ImSdkKickedOfflineCallback)(const void *userData);
typedef void (*ImSdkUserSigExpiredCallback)(const void *userData);

// Starts the SDK thread. The configuration is a JSON object whose optional
// "sdk_config_config_file_path" and "sdk_config_log_file_path" are strings;
// sdkAppId must not be 0.
IMSDK_API int TIMInit(uint32_t sdkAppId, const char *jsonSdkConfig);
// Logs the session out, drops pending results and stops the SDK thread.
IMSDK_API int TIMUninit(void);

IMSDK_API int TIMLogin(const char *userId, const char *userSig, ImSdkResultCallback cb, const void *userData);
IMSDK_API int TIMLogout(ImSdkResultCallback cb, const void *userData);
IMSDK_API enum ImSdkLoginStatus TIMGetLoginStatus(void);
IMSDK_API const char *TIMGetSDKVersion(void);
IMSDK_API int TIMSetConfig(const char *jsonConfig, ImSdkResultCallback cb, const void *userData);

IMSDK_API int TIMGroupCreate(const char *jsonGroupParam, ImSdkResultCallback cb, const void *userData);
IMSDK_API int TIMGroupDelete(const char *groupId, ImSdkResultCallback cb, const void *userData);
IMSDK_API int TIMGroupJoin(const char *groupId, const char *helloMsg, ImSdkResultCallback cb, const void *userData);
IMSDK_API int TIMGroupQuit(const char *groupId, ImSdkResultCallback cb, const void *userData);
IMSDK_API int TIMGroupModifyMemberInfo(const char *jsonParam, ImSdkResultCallback cb, const void *userData);

// Sends one message (a JSON object with "message_elem_array") to a group.
// When messageIdBuffer is set, the message id (at most 127 bytes and a NUL)
// is written to it before the call returns.
IMSDK_API int TIMMsgSendMessage(const char *convId, int convType, const char *jsonMessage, char *messageIdBuffer,
                                ImSdkResultCallback cb, const void *userData);

IMSDK_API void TIMAddRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb, const void *userData);
IMSDK_API void TIMRemoveRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb);
IMSDK_API void TIMSetGroupTipsEventCallback(ImSdkGroupTipsCallback cb, const void *userData);
IMSDK_API void TIMSetConvEventCallback(ImSdkConvEventCallback cb, const void *userData);
IMSDK_API void TIMSetNetworkStatusListenerCallback(ImSdkNetworkStatusCallback cb, const void *userData);
IMSDK_API void TIMSetKickedOfflineCallback(ImSdkKickedOfflineCallback cb, const void *userData);
IMSDK_API void TIMSetUserSigExpiredCallback(ImSdkUserSigExpiredCallback cb, const void *userData);

#ifdef __cplusplus
}
#endif
