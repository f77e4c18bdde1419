#pragma once

#include "YqCoreExport.h"

#include <QString>

#include <functional>
#include <string>

// The common message boxes of the room, preview and device logic: one entry
// per box type with its texts, style and flag. Callers copy an entry, attach
// their callbacks to the copy and show it.
namespace YqMessageboxModel {

enum YqCommonMessageBoxType : int {
    MSGBOX_DEFAULT = 0,
    MSGBOX_COURSEWARE_FAILED = 2,
    MSGBOX_SWITCH_LAYOUT_FAILED = 3,
    MSGBOX_STOP_SHARED_WIN = 5,
    MSGBOX_START_LIVE_ERR = 6,
    MSGBOX_LIVE_END = 7,
    MSGBOX_LIVE_UNSTART = 8,
    MSGBOX_ACCESS_DENIED = 9,
    MSGBOX_START_LIVE_ERR_RETRY = 10,
    MSGBOX_START_LIVE_ERR_AGAIN = 11,
    MSGBOX_LIVE_DELETED = 12,
    MSGBOX_UNMAIN_TEACHER = 13,
    MSGBOX_HIGH_CPU = 14,
    MSGBOX_BEAUTY_NETWORK = 15,
    MSGBOX_BEAUTY_INVALID = 17,
    MSGBOX_BEAUTY_FAIL = 18,
    MSGBOX_CAMERA_ACCESS = 20,
    MSGBOX_CAMERA_ACCESS_GUIDE = 21,
    MSGBOX_CAMERA_ABNORMAL = 22,
    MSGBOX_CAMERA_DISCONNECT = 23,
    MSGBOX_MIC_ACCESS = 25,
    MSGBOX_MIC_ACCESS_GUIDE = 26,
    MSGBOX_MIC_ABNORMAL = 27,
    MSGBOX_MIC_DISCONNECT = 28,
    MSGBOX_SPEAKER_ABNORMAL = 30,
    MSGBOX_SPEAKER_DISCONNECT = 31,
    MSGBOX_NET_BAD = 33,
    MSGBOX_NET_ABNORMAL = 34,
    MSGBOX_NET_SEVERELY_WEAK = 35,
    MSGBOX_NET_COURSEWARE_PAGE = 36,
    MSGBOX_NET_DISCONNECT = 37,
    MSGBOX_BUSINESS_ABNORMAL = 38,
    MSGBOX_BUSINESS_API_ABNORMAL = 39,
    MSGBOX_IP_NO_CHINA = 40,
    MSGBOX_CLEAR_PAINTER = 49,
    MSGBOX_ALIVE_END = 51,
    MSGBOX_PERSONAL_LIVE_END = 55,
    MSGBOX_END_CONNECT = 56,
    MSGBOX_NETWORK_BAD_QUALITY = 57,
    MSGBOX_NETWORK_BAD_CAMERA = 58,
    MSGBOX_NETWORK_RECOVERED = 59,
    MSGBOX_DEVELOPING = 62,
    MSGBOX_BEAUTY_RESET = 63,
    MSGBOX_AUDIO_SETTING = 66,
    MSGBOX_USE_MAKEUP = 68,
    MSGBOX_USE_FILTER = 69,
    MSGBOX_MIC_ERROR = 70,
    MSGBOX_DPI_CHANGE = 72,
    MSGBOX_LANGUAGE_CHANGE = 73,
};

using YqMessageBoxCallback = std::function<void(YqCommonMessageBoxType)>;

struct YQCORE_API YqCommonMessageBoxParams {
    YqCommonMessageBoxParams() = default;
    YqCommonMessageBoxParams(YqCommonMessageBoxType type, int boxStyle, bool boxFlag, const std::string &sceneTag,
                             const std::string &title, const std::string &content, const std::string &confirmText,
                             const std::string &cancelText, const std::string &extraText, const std::string &imagePath);

    std::string strTitle;
    std::string strContent;
    std::string strConfirmText;
    std::string strCancelText;
    std::string strExtraText;
    std::string strImagePath;
    QString qsSceneTag;
    YqCommonMessageBoxType nType = MSGBOX_DEFAULT;
    int nExtra = 0;
    int nBoxStyle = 0;
    bool bBoxFlag = false;
    bool bExtra = false;
    YqMessageBoxCallback fnCallback1;
    YqMessageBoxCallback fnCallback2;
    YqMessageBoxCallback fnCallback3;
};

} // namespace YqMessageboxModel

// Builds the table from the texts of the language loaded now; build it again
// after a language change.
YQCORE_API void InitYqMessageBoxParams();

// A copy of the entry of a type, taken under the table's lock (a language
// change rebuilds the table meanwhile). A type without an entry gets entry
// 0, carrying the asked type.
YQCORE_API YqMessageboxModel::YqCommonMessageBoxParams GetYqMessageBoxParams(int type);
