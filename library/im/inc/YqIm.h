#pragma once

#include <memory>

// Marks what the IM wrapper library exports.
#define YQIM_API __attribute__((visibility("default")))

// Values are the IM SDK's own and pass through unchanged.
enum YqIMLoginStatus {
    YqIM_LOGIN_STATUS_LOGGED_IN = 1,
    YqIM_LOGIN_STATUS_LOGGING_IN = 2,
    YqIM_LOGIN_STATUS_NOT_LOGGED_IN = 3,
    YqIM_LOGIN_STATUS_LOGGING_OUT = 4
};

enum YqIMNetworkStatus {
    YqIM_NETWORK_STATUS_CONNECTED = 0,
    YqIM_NETWORK_STATUS_DISCONNECTED = 1,
    YqIM_NETWORK_STATUS_CONNECTING = 2,
    YqIM_NETWORK_STATUS_CONNECT_FAILED = 3
};

enum YqIMConvEvent {
    YqIM_CONV_EVENT_ADD = 0,
    YqIM_CONV_EVENT_DEL = 1,
    YqIM_CONV_EVENT_UPDATE = 2,
    YqIM_CONV_EVENT_START = 3,
    YqIM_CONV_EVENT_FINISH = 4
};

// Callbacks run on the SDK's threads; user data comes back unchanged.
typedef void (*YqImResultCallback)(int code, const char *desc, const char *json, const void *userData);
typedef void (*YqImRecvNewMsgCallback)(const char *json, const void *userData);
typedef void (*YqImGroupTipsCallback)(const char *json, const void *userData);
typedef void (*YqImConvEventCallback)(YqIMConvEvent event, const char *json, const void *userData);
typedef void (*YqImNetworkStatusCallback)(YqIMNetworkStatus status, int code, const char *desc, const void *userData);
typedef void (*YqImKickedOfflineCallback)(const void *userData);
typedef void (*YqImUserSigExpiredCallback)(const void *userData);

class YqImImpl;

// The IM SDK behind one class. Members forward to the SDK and return its
// result (0 success); 1000 means the wrapper could not create its
// implementation object. The wrapper keeps no state but the application id
// and has no threads of its own.
class YQIM_API YqIm {
public:
    static YqIm *GetInstance() {
        static YqIm instance;
        return &instance;
    }

    virtual ~YqIm();
    // One implementation object per instance: copies would delete it twice.
    YqIm(const YqIm &) = delete;
    YqIm &operator=(const YqIm &) = delete;

    int Init(unsigned int sdkAppId, const char *folder);
    int Uninit();
    int Login(const char *userId, const char *userSig, const void *userData, YqImResultCallback cb);
    int Logout(const char *userData, YqImResultCallback cb);
    int SendImMessage(const char *convId, int convType, const char *messageJson, char *messageIdBuffer,
                      const void *userData, YqImResultCallback cb);
    int GroupCreate(const char *groupName, YqImResultCallback cb, const void *userData);
    int GroupDelete(const char *groupId, YqImResultCallback cb);
    int GroupJoin(const char *groupId, YqImResultCallback cb, void *userData);
    int GroupQuit(const char *groupId, YqImResultCallback cb);
    int ShutupGroupMember(const char *groupId, const char *userId, int seconds, YqImResultCallback cb);
    int SetConfig(const char *json, YqImResultCallback cb, const void *userData);

    void AddRecvNewMsgCallback(YqImRecvNewMsgCallback cb, const void *userData);
    void RemoveRecvNewMsgCallback(YqImRecvNewMsgCallback cb);
    void SetConvEventCallback(YqImConvEventCallback cb, const void *userData);
    void SetGroupTipsEventCallback(YqImGroupTipsCallback cb, const void *userData);
    void SetKickedOfflineCallback(YqImKickedOfflineCallback cb, const void *userData);
    void SetNetworkStatusListenerCallback(YqImNetworkStatusCallback cb, const void *userData);
    // Registers only with user data: null user data registers nothing.
    void SetUserSigExpiredCallback(YqImUserSigExpiredCallback cb, const void *userData);

    YqIMLoginStatus GetIMLoginStatus();
    const char *GetSDKVersion();

protected:
    YqIm();

private:
    std::unique_ptr<YqImImpl> impl;
};
