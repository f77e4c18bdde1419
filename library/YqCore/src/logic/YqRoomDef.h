#pragma once

// Records and kinds of the live room shared by the room logic, its view, the
// IM logic and the business queues.

// Room state of the live room.
enum YqEnterState : int { ENTER_STATE_NOT_ENTERED = 1, ENTER_STATE_ENTERED = 2, ENTER_STATE_LEAVING = 3 };

// The steps of the room initialisation (Qt meta type "YqInitRoomType"):
// backend entry, RTC entry, IM login.
enum _YqInitRoomType : int { INIT_ROOM_BACKEND = 0, INIT_ROOM_RTC = 1, INIT_ROOM_IM = 2 };
typedef _YqInitRoomType YqInitRoomType;

// Toast kinds; their look is the user-interface program's.
enum YqToastType : int { TOAST_TYPE_INFO = 1, TOAST_TYPE_FAILURE = 2, TOAST_TYPE_WARNING = 3 };

// Start-live failure codes.
enum YqErrorCode : int {
    YQ_ERR_NETWORK = 11100,
    YQ_ERR_BUTTON_CLICKED = 11200,
    YQ_ERR_SET_CURRENT_LECTURER = 11300,
    YQ_ERR_CHANGE_LECTURER = 11400,
    YQ_ERR_HV_REQUEST = 12100,
    YQ_ERR_STREAM_PUSH = 12200,
    YQ_ERR_STREAM_PUSH_TIMEOUT = 12210,
    YQ_ERR_STREAM_PUSH_STATE = 12220
};

// Stream quality; 4 is the value at construction and after each reset.
enum YqQuality : int { YQ_QUALITY_0 = 0, YQ_QUALITY_1 = 1, YQ_QUALITY_2 = 2, YQ_QUALITY_3 = 3, YQ_QUALITY_DEFAULT = 4 };

// RTC stream kinds of a user.
enum YqVideoStreamType : int { YQ_VIDEO_STREAM_BIG = 0, YQ_VIDEO_STREAM_SMALL = 1, YQ_VIDEO_STREAM_SUB = 2 };

// The teacher's permission and stream state in the room; copied by value.
struct YqPermission {
    int eRole = 0;    // 2 main teacher, 1 other teacher
    int liveType = 0; // 1 round table, 2 not a round table
    int eMic = 0;     // 1 idle, 2 requesting, 3 on stage
    int eStream = -1; // -1 unset, 0 not streaming, 1 streaming
    int eStage = 0;   // 1 off stage, 2 on stage, 3 the main teacher left
    bool bExtra = false;

    bool operator==(const YqPermission &o) const {
        return eRole == o.eRole && liveType == o.liveType && eMic == o.eMic && eStream == o.eStream &&
               eStage == o.eStage && bExtra == o.bExtra;
    }
    bool operator!=(const YqPermission &o) const { return !(*this == o); }
};
