/*
 * Numbers the room IM messages this client sends and the classes it sorts received ones into, and
 * defines YqIMCustomMsgData_t, the bundle of fields the builders read and the classifiers fill.
 * Send and receive numbers are independent: inviteQuitLive is send type 5 but receive type 8, so
 * the two are tied together only through descriptor strings. A classifier writes only the fields
 * of the kind it finds, so a reused struct keeps older values in the rest.
 */
#pragma once

#include <string>

// Kinds of the room IM messages this client sends; values are fixed.
enum IM_SEND_MSG_TYPE {
    IM_SEND_MSG_TYPE_REQUEST_JOIN_LIVE = 1,
    IM_SEND_MSG_TYPE_APPLY_CANCELED = 2,
    IM_SEND_MSG_TYPE_AGREE_JOIN_LIVE = 3,
    IM_SEND_MSG_TYPE_REFUSE_JOIN_LIVE = 4,
    IM_SEND_MSG_TYPE_INVITE_QUIT_LIVE = 5,
    IM_SEND_MSG_TYPE_AGREE_OTHERS_JOIN_LIVE = 6,
    IM_SEND_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE = 7,
    IM_SEND_MSG_TYPE_INVITE_JOIN_LIVE = 8,
    IM_SEND_MSG_TYPE_CANCEL_INVITE = 9,
    // BuildSyncOperationMsg treats every type up to this one as a teacher operation and sends it
    // to the room with teacher keys; any type numbered at or below this value is sent that way.
    IM_SEND_MSG_TYPE_TEACHER_QUIT_LIVE = 10,
    IM_SEND_MSG_TYPE_CLOSE_CONN = 11,
    IM_SEND_MSG_TYPE_UPDATE_ONLINE_LIST = 12,
    // Sent with the whiteboard ext and the board's raw data instead of a JSON payload.
    IM_SEND_MSG_TYPE_BOARD = 13,
    IM_SEND_MSG_TYPE_KICK_SUB_STREAM = 14,
    IM_SEND_MSG_TYPE_KICK_SUB_STREAM_DONE = 15,
    // The only type BuildTextMsg builds content for.
    IM_SEND_MSG_TYPE_TICK_TEACHER = 16
};

// Class of a received room IM message; values are fixed, 0 is ignored.
enum IM_RECV_MSG_TYPE {
    // Returned whenever no check matches, including for empty or non-array input.
    IM_RECV_MSG_TYPE_UNKNOWN = 0,
    IM_RECV_MSG_TYPE_REQUEST_JOIN_LIVE = 1,
    IM_RECV_MSG_TYPE_APPLY_CANCELED = 2,
    IM_RECV_MSG_TYPE_AGREE_JOIN_LIVE = 3,
    IM_RECV_MSG_TYPE_REFUSE_JOIN_LIVE = 4,
    IM_RECV_MSG_TYPE_TEACHER_QUIT_LIVE = 5,
    IM_RECV_MSG_TYPE_INVITE_JOIN_LIVE = 6,
    IM_RECV_MSG_TYPE_CANCEL_INVITE = 7,
    IM_RECV_MSG_TYPE_INVITE_QUIT_LIVE = 8,
    IM_RECV_MSG_TYPE_AGREE_OTHERS_JOIN_LIVE = 9,
    IM_RECV_MSG_TYPE_REFUSE_OTHERS_JOIN_LIVE = 10,
    IM_RECV_MSG_TYPE_REMOVE_USER = 11,
    IM_RECV_MSG_TYPE_AUTO_CONNECT_MIC_STATE_CHANGE = 12,
    IM_RECV_MSG_TYPE_SWITCH_OTHERS_MIC = 13,
    IM_RECV_MSG_TYPE_SWITCH_OTHERS_CAMERA = 14,
    IM_RECV_MSG_TYPE_CONNECT_SUCCESS = 15,
    IM_RECV_MSG_TYPE_CONNECT_SWITCH = 16,
    IM_RECV_MSG_TYPE_INVITE_CONNECT = 17,
    IM_RECV_MSG_TYPE_APPLY_CONNECT = 18,
    IM_RECV_MSG_TYPE_CANCEL_APPLY = 19,
    IM_RECV_MSG_TYPE_AGREE_APPLY = 20,
    IM_RECV_MSG_TYPE_TIMEOUT_CONNECT = 21,
    IM_RECV_MSG_TYPE_AGREE_INVITE = 22,
    // No class uses 23 or 33.
    IM_RECV_MSG_TYPE_INVITED_TIMEOUT = 24,
    IM_RECV_MSG_TYPE_START_LIVE = 25,
    IM_RECV_MSG_TYPE_PAUSE_LIVE = 26,
    IM_RECV_MSG_TYPE_BACKGROUND_CHANGE = 27,
    IM_RECV_MSG_TYPE_SWITCH_TO_CAMERA = 28,
    IM_RECV_MSG_TYPE_UPDATE_ONLINE_LIST = 29,
    IM_RECV_MSG_TYPE_STOP_TRY_ALIVE = 30,
    IM_RECV_MSG_TYPE_ALIVE_HEAT = 31,
    IM_RECV_MSG_TYPE_SHOW_GIVE_LIKE = 32,
    IM_RECV_MSG_TYPE_VIEW_ADD = 34,
    IM_RECV_MSG_TYPE_GROUP_REPORT = 35,
    IM_RECV_MSG_TYPE_TICK_TEACHER = 36,
    IM_RECV_MSG_TYPE_LIVE_NICKNAME = 37,
    IM_RECV_MSG_TYPE_TEXT_OTHER = 38,
    IM_RECV_MSG_TYPE_UPDATE_CUSTOM_TEMPLATE = 39,
    IM_RECV_MSG_TYPE_BOARD = 40,
    IM_RECV_MSG_TYPE_KICK_SUB_STREAM = 41,
    IM_RECV_MSG_TYPE_UPDATE_COURSEWARE_LIST = 42,
    IM_RECV_MSG_TYPE_UPDATE_WHITEBOARD = 43,
    IM_RECV_MSG_TYPE_STOP_ALIVE = 44,
    IM_RECV_MSG_TYPE_PAUSE_LIVE_TEXT = 45,
    IM_RECV_MSG_TYPE_LIVE_STREAM_STOPPED = 46,
    IM_RECV_MSG_TYPE_TEACHER_WARNING = 47
};

// Conversation type handed to the IM wrapper (the IM SDK's value).
enum IMConvType { IM_CONV_TYPE_GROUP = 2 };

// Outcome of the IM login as the room logic sees it.
enum IMLoginStatus { IM_LOGIN_STATUS_LOGGED_IN = 1, IM_LOGIN_STATUS_FAILED = 2, IM_LOGIN_STATUS_NOT_LOGGED_IN = 3 };

// The fields of one room IM message, between the IM logic, the connect-mic
// flow, the preview logic and the room view.
struct YqIMCustomMsgData_t {
    std::string strFromUserId;
    std::string strFromUserName;
    std::string strFromUserAvatar;
    std::string strTargetUserId;
    std::string strTargetUserName;
    std::string strTargetUserAvatar;
    // Raw board text, passed through without being parsed in either direction.
    std::string strBoardData;
    std::string strRequestUnionId;
    std::string strWarningZh;
    std::string strWarningEn;
    int nSyncBoardDataType = 0;
    int nConnectMode = -1;
    // These start at -1. A classifier that sets one of them writes 0 when its key is missing or
    // false, so -1 remains only where nothing has written the field.
    int nCameraOn = -1;
    int nMicOn = -1;
    int nUserType = -1;
    int nHeat = -1;
    int nPv = -1;
    int nLikeNum = -1;
    int nSourceType = 0;
    int nOperationType = -1;
    bool bAutoConnectMicState = false;
    // Carried as a double to and from the kickSubStream JSON payload.
    double dTimeStamp = 0.0;
};
