#pragma once

#include <json11.hpp>

#include <string>

// A device switch kind that rides along with a switch request and comes back
// unchanged in the answer; the user-interface program gives the values their
// meaning (0: the local user's device state is synchronised, 4: the local
// microphone was switched).
enum YqSwitchDeviceType : int { SWITCH_DEVICE_SYNC = 0, SWITCH_DEVICE_LOCAL_MIC = 4 };

// Which part of the beauty settings a save concerns; values belong to the
// user-interface program, the client only echoes them.
enum YqSetBeautyConfigType : int { SET_BEAUTY_CONFIG_ALL = 0 };

// The request and result records of the backend clients.
namespace YqBackendModel {

// One request of the synchronous request core.
struct RequestUrlParams {
    bool bAddCommonQuery = true;
    // Take the query's app_id from [Basic] test_app_id when that is set.
    bool bUseTestAppId = false;
    // Hand the answer text back as {"data": text} without reading it.
    bool bRawResponse = false;
    // A YqHostType, HOST_FULL_URL included.
    int nBaseType = 0;
    // Appended to the base; with HOST_FULL_URL the whole URL.
    std::string strPath;
    // 0 POST, 1 GET; any other value sends nothing and fails.
    int nHttpMethod = 0;
    json11::Json jsonBody = json11::Json::object();
    std::string strClientName;
    // The answer is personal (an account record): the log shows none of it.
    bool bPrivateAnswer = false;
    // Whole-transfer time-out in seconds; 0 keeps the client's default.
    int nTimeout = 0;
};

// The caller identity that most synchronous methods put into their bodies.
struct YqRequestParam {
    std::string strAppId;
    std::string strAliveId;
    std::string strUserId;
    std::string strSw;
    std::string strSv;
    std::string strDn;
    std::string strToken;
};

// The target of a camera or microphone switch; -1 leaves a device out.
struct YqSwitchDeviceParam {
    std::string strUserId;
    std::string strTargetUserId;
    int nCameraOn = -1;
    int nMicOn = -1;
};

// An error record for ErrorReport, which sends nothing.
struct YqErrorReportParam {
    std::string strErrorCode;
    std::string strErrorMsg;
};

// One link report: which step of the live-room road a client reached. The
// client kind is always sent as 15, whatever the field holds.
struct YqLinkReportInfoParam {
    int nKpiClient = 15;
    std::string strKpiTopic = "mivora:crash";
    std::string strKpiKey;
    std::string strCustomParams;
};

// ---- Room entry and room information ----

// The identity of a manual stop of the live.
struct YqManualStopParam {
    std::string strUserId;  // "user_id"
    std::string strRoomId;  // "buz_data"."room_id"
    std::string strAliveId; // "buz_data"."alive_id"
    std::string strAction;  // "buz_data"."action"
};

// ---- Live start, stop and push state ----

// The identity of a live stream for the synchronous start and stop.
struct YqStreamParam {
    std::string strRoomId;  // "wy_roomid": the RTC room id of the live room
    std::string strUserId;  // "user_id"
    std::string strUnionId; // "universal_union_id"
    std::string strOpenId;  // "universal_open_id"
    bool bIsTrova = false;  // "is_trova"
};

// The quality of the cloud mix.
struct YqUpdateQualityParam {
    std::string strRoomId; // "wy_roomid"
    int nVideoByterate = 0;
    int nVideoFramerate = 0;
};

// The video profile the teacher chose. The backend is told its name, its
// bitrate and whether the camera sends 1080p; the picture size and frame
// rate belong to the user-interface program.
struct YqVideoProfile {
    std::string strProfile;
    int nWidth = 0;
    int nHeight = 0;
    int nFps = 0;
    int nBitrate = 0;
    int nMinBitrate = 0;
    bool bIsUseCamera1080p = false;
};

// A picture-in-picture rectangle on the canvas, handed in by the preview logic.
struct tagItemRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

} // namespace YqBackendModel

using YqBackendModel::YqSwitchDeviceParam;

// ---- Connect-mic records ----
namespace YqBackendModel {

// A stage entry for the synchronous client.
struct YqJoinLiveParam {
    std::string strUserId;         // "user_id"
    std::string strFromUserName;   // "from_user_name"
    std::string strFromUserAvatar; // "from_user_avatar"
    int nCameraOn = 0;             // "camera_on"
    int nMicOn = 0;                // "mic_on"
    int nCanSwitchCamera = 0;      // "can_switch_camera"
};

// A stage exit for the synchronous client.
struct YqQuitLiveParam {
    std::string strUserId;       // "user_id"
    std::string strRoomId;       // "wy_roomid", the RTC room id
    std::string strTargetUserId; // "target_user_id", the user who leaves the stage
};

} // namespace YqBackendModel

// ---- Mix-template records ----
namespace YqBackendModel {

// The plain mix template: the teacher's camera and one appended stream.
struct YqUpdateTemplateParam {
    std::string strUserId;       // "user_id"
    std::string strAppendStream; // "append_stream"
    std::string strAppendStreamId;
    int nIsRoundTable = 0; // "is_round_table"
    int nCameraX = 0;
    int nCameraY = 0;
    int nCameraWidth = 0;
    int nCameraHeight = 0;
    int nAppendStreamX = 0;
    int nAppendStreamY = 0;
    int nAppendStreamWidth = 0;
    int nAppendStreamHeight = 0;
    int nBackgroundColor = 0;
};

// The order of the teachers' cameras: nUserIdCount ids starting at pUserIds.
struct YqUpdateSortParam {
    std::string strRoomId; // "wy_roomid"
    std::string strSpare;  // not sent
    const std::string *pUserIds = nullptr;
    int nUserIdCount = 0;
};

} // namespace YqBackendModel

// ---- Room-material records ----
namespace YqBackendModel {

struct YqBackgroundImageSaveParam {
    int nSourceType = 0;            // "source_type"
    std::string strBackgroundImage; // "background_image"
    std::string strUserId;          // "user_id"
    std::string strUserName;        // "user_name"
};

struct YqBackgroundSaveParam {
    int nSourceType = 0;            // "source_type"
    int nBackgroundType = 0;        // "background_type"
    int nBackgroundColor = 0;       // "background_value"."background_color"
    std::string strBackgroundImage; // "background_value"."background_image"
    std::string strUserId;          // "user_id"
    std::string strUserName;        // "user_name"
};

struct YqBackgroundSetParam {
    int nOperationType = 0;   // "operation_type"
    int nBackgroundType = 0;  // "background_type"
    int nBackgroundValue = 0; // "background_value" (a number here)
    int nSourceType = 0;      // "source_type"
    std::string strUserId;    // "user_id"
    std::string strUserName;  // "user_name"
};

struct YqCoursewareCreateParam {
    std::string strFid;            // "fid"
    std::string strFileId;         // "file_id"
    std::string strFileName;       // "file_name"
    int nFileType = 0;             // "file_type"
    int nActivePage = 0;           // "active_page"
    std::string strActiveUserId;   // "active_user_id"
    std::string strActiveUserName; // "active_user_name"
    std::string strThumbnailUrl;   // "thumbnail_url"
    int nPageCount = 0;            // "page_count"
    std::string strUploadUserId;   // "upload_user_id"
};

struct YqCoursewareUpdateParam {
    std::string strFileId;         // "file_id"
    int nActivePage = 0;           // "active_page"
    std::string strActiveUserName; // "active_user_name"
    std::string strActiveUserId;   // "active_user_id"
};

struct UpdateUsingWhiteboardParam {
    bool bActive = false;          // "active"
    int nActivePage = 0;           // "active_page"
    std::string strActiveUserName; // "active_user_name"
    std::string strActiveUserId;   // "active_user_id"
};

} // namespace YqBackendModel

// Audience counters
namespace YqBackendModel {

// The room's heat in four parts, reported as one JSON text.
struct _YqLiveRoomHeatInfo {
    int nTeacherInHeat = 0;
    int nCommentHeat = 0;
    int nConnectHeat = 0;
    int nShareHeat = 0;
};

} // namespace YqBackendModel

using YqBackendModel::YqVideoProfile;

// ---- Client configuration ----
namespace YqSoftwareVersion {

// What the synchronous version check sends; the asynchronous check builds
// the same members itself (and adds the two bitness texts).
struct tagYqCheckUpdateParam {
    std::string strSv;
    std::string strSw;
    std::string strDn;
    std::string strToken;
    int nRole = -1; // 0 teacher, 1 any other account
    std::string strOSBitness;
    std::string strClientBitness;
};

// The server's answer to the version check.
struct tagYqSoftVersion {
    std::string strRemark;
    std::string strUrl;
    std::string strVersion;
    bool bIsFullUpdate = false;
    bool bIsMustUpdate = false;
    bool bIsAlert = false;
    bool bIsUpdate = false;
    bool bIsGoOfficial = false;
};

} // namespace YqSoftwareVersion

// ---- Upload token and feedback ----
#include <vector>

namespace YqBackendModel {

// One group of the feedback form's questions.
struct FeedbackBackendData {
    std::vector<std::string> vecList;
    std::vector<std::string> vecListEn;
    std::string strName;
    std::string strNameEn;
};

} // namespace YqBackendModel
