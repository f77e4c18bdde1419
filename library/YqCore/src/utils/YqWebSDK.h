/*
 * Collects, as static constants, the names of calls and events passed through the browser bridge,
 * plus an enum of the 28 interactive-board commands. The enum's values index a parallel table of
 * their names. The struct holds no state: every member is static and defined out of line. The two
 * functions map an enum value to its name and a name back to its value, so enum order, table order
 * and BOARD_FUNC_COUNT have to change together.
 */
#pragma once

#include "YqCoreExport.h"

#include <string>

// Names of the calls and events exchanged with the platform's web pages
// through the browser bridge, and the interactive-board commands.
struct YQCORE_API YqWebSDK {
    // Each constant points to fixed text that is set out of line, and matching is done by the
    // text.
    static const char *const kGetSystemInfo;
    static const char *const kOpenConfirmBox;
    static const char *const kGetStudioEvent;
    static const char *const kUpdateLocalStorage;
    static const char *const kGetLocalStorage;
    static const char *const kSendToast;
    static const char *const kSendError;
    static const char *const kSendOperation;
    static const char *const kWebRequest;
    static const char *const kWebResponse;
    static const char *const kInteractCoursePageChange;
    static const char *const kInteractDeleteBoard;
    static const char *const kInteractBoardCountChange;
    static const char *const kInteractBoardActivePageChange;
    static const char *const kOpenFileDisk;
    static const char *const kInteractBoardInitFinshed;
    static const char *const kSendCallBackToQt;
    static const char *const kChangeBoardSize;
    static const char *const kSendDiscussImMsgToWeb;
    static const char *const kSendDiscussImMsgToQt;
    static const char *const kSendInteractBoardImMsgToQt;
    static const char *const kOpenStuConnectMicMgrList;
    static const char *const kSendFileAsMsg;
    static const char *const kWakeUpLiveDelivery;
    static const char *const kGetStuOnLineList;
    static const char *const kInviteStuJoinLive;
    static const char *const kAgreeStuJoinLive;
    static const char *const kConnectStuWheatSwitch;
    static const char *const kGetStuApplyList;
    static const char *const kSwitchOthersMicToQt;
    static const char *const kCallPopupWindow;
    static const char *const kRousePopupWindow;
    static const char *const kHideWindow;
    static const char *const kLanguageChangeCallback;
    static const char *const kCancelUseFileCallback;
    static const char *const kUploadFileToCos;
    static const char *const kInitUploadingFiles;
    static const char *const kDeleteUploadingFile;
    static const char *const kSwitchModeCallback;
    static const char *const kGetWhiteBoardListCallback;
    static const char *const kGetCurrentFileIdCallback;
    static const char *const kAddBoardCallback;
    static const char *const kDeleteBoardCallback;
    static const char *const kSwitchBoardCallback;
    static const char *const kActiveBoardCallback;
    static const char *const kActiveCourseCallback;
    static const char *const kSwitchFileCallback;
    static const char *const kNextStepCallback;
    static const char *const kPrevStepCallback;
    static const char *const kSendDiscussTypeCallback;
    static const char *const kSendFileMsgCallback;
    static const char *const kWebCallback;
    static const char *const kTranspondImMsgToWeb;
    static const char *const kTranspondImMsgFromWeb;
    static const char *const kGetLiveRoomInfo;
    static const char *const kGetClientLoginUserInfo;
    static const char *const kGetOnlineList;
    static const char *const kToastMessageDisplay;
    static const char *const kOpenBrowser;
    static const char *const kOpenPopupWindow;
    static const char *const kCallCloseQtWindow;
    static const char *const kOnConfigChanged;
    static const char *const kGetLocalConfigInfo;
    static const char *const kOnLiveQualityData;
    static const char *const kOnCommonData;
    static const char *const kOnCommonDataResponse;
    static const char *const kTriggerPopupNew;
    static const char *const kGetCameraPermission;
    static const char *const kGetMicrophonePermission;
    static const char *const kQtResponse;
    static const char *const kQtRequest;
    static const char *const kEnterLiveRoom;
    static const char *const kLogout;
    static const char *const kOpenSetting;
    static const char *const kGetClipboardRoomInfo;
    static const char *const kOpenShareWidget;
    static const char *const kGetLiveRoomState;
    static const char *const kBackToLiveRoom;
    static const char *const kSaveLiveDataImage;
    static const char *const kOpenLiveDataView;
    static const char *const kStartAppParams;
    static const char *const kZoomRatioChange;
    static const char *const kEndConnectMic;
    static const char *const kInviteJoinLive;
    static const char *const kRequestJoinLive;
    static const char *const kCancelInviteJoinLive;
    static const char *const kCancelRequestJoinLive;
    static const char *const kAgreeInviteJoinLive;
    static const char *const kRefuseInviteJoinLive;
    static const char *const kAgreeOthersJoinLive;
    static const char *const kRefuseOthersJoinLive;
    static const char *const kSwitchDevice;
    static const char *const kSwitchDeviceState;
    static const char *const kGetDeviceState;
    static const char *const kUpdateAutoConnectMicState;
    static const char *const kSyncOnlineListStatus;
    static const char *const kSyncMicrophoneVolume;
    static const char *const kBeforeCloseCallWeb;
    static const char *const kDoDownloadFile;
    static const char *const kOpenQTFileDialog;
    static const char *const kOpenOthersTools;
    static const char *const kUsingCustomMaterial;
    static const char *const kSwitchSharedFileType;
    static const char *const kGetSharedFileType;
    static const char *const kOpenLocalSharedFile;
    static const char *const kOpenDialogFromFiledisk;
    static const char *const kUseSharedBoard;
    static const char *const kSwitchMode;
    static const char *const kGetBoardList;
    static const char *const kGetCurrentFileId;
    static const char *const kAddBoard;
    static const char *const kDeleteBoard;
    static const char *const kSwitchBoard;
    static const char *const kInitBoard;
    static const char *const kUseCourseFile;
    static const char *const kSwitchCourseFile;
    static const char *const kNextCourseStep;
    static const char *const kPrevCourseStep;
    static const char *const kGetUsingCourse;
    static const char *const kSendBoardImMsg;
    static const char *const kRecvBoardImMsg;
    static const char *const kVisibleToolPannel;
    static const char *const kComputerAudioStatusChange;
    static const char *const kStartRegionalScreenShare;
    static const char *const kNotifyRegionalScreenStatus;
    static const char *const kClearBoard;
    static const char *const kSetScale;
    static const char *const kSetPenType;
    static const char *const kPenRedo;
    static const char *const kPenUndo;
    static const char *const kPenSetText;
    static const char *const kSetBrushColor;
    static const char *const kSetBrushWeigh;
    static const char *const kSetLineType;
    static const char *const kPenToolChange;
    static const char *const kStopShared;
    static const char *const kActiveShowing;
    static const char *const kDestroyBoard;
    static const char *const kCefPluginMessageId;

    // Interactive-board commands, indexing kInteractBoardFuncList.
    enum _INTERACT_BOARD_SIGNAL_TYPE : int {
        // The values must stay contiguous from 0, because each one is used directly as an index
        // into kInteractBoardFuncList.
        BOARD_SWITCH_MODE = 0,
        BOARD_GET_WHITE_BOARD_LIST = 1,
        BOARD_GET_CURRENT_FILE_ID = 2,
        BOARD_ADD_BOARD = 3,
        BOARD_DELETE_BOARD = 4,
        BOARD_SWITCH_BOARD = 5,
        BOARD_INIT_BOARD_PAGE = 6,
        BOARD_USE_FILE = 7,
        BOARD_SWITCH_FILE = 8,
        // Prev comes before Next here, and the table follows the same order.
        BOARD_PREV_STEP = 9,
        BOARD_NEXT_STEP = 10,
        BOARD_GET_USING_COURSE = 11,
        BOARD_VISIBLE_TOOL_PANNEL = 12,
        // These two differ only in direction; their texts are "QtSendBoardImMsgToWeb" and
        // "WebSendBoardImMsgToQt".
        BOARD_SEND_IM_MSG_TO_WEB = 13,
        BOARD_RECV_IM_MSG_FROM_WEB = 14,
        BOARD_CLEAR = 15,
        BOARD_SET_SCALE = 16,
        BOARD_SET_TOOL_TYPE = 17,
        BOARD_PEN_REDO = 18,
        BOARD_PEN_UNDO = 19,
        BOARD_PEN_SET_TEXT = 20,
        BOARD_SET_BRUSH_COLOR = 21,
        BOARD_SET_BRUSH_THIN = 22,
        BOARD_SET_LINE_STYLE = 23,
        BOARD_PEN_TOOL_CHANGE = 24,
        BOARD_STOP_SHARED = 25,
        BOARD_ACTIVE_SHOWING = 26,
        BOARD_DESTROY_BOARD = 27,
        // This one value sizes the table and bounds both lookups. A new command goes just before
        // it, and the count then goes up by one. For example, a 29th command takes 28 and the
        // count becomes 29, with its name added at the same table position.
        BOARD_FUNC_COUNT = 28,
        // At 30, this value lies past the count, so the name lookup returns "" for it. The value
        // 29 is unused.
        BOARD_NO_MATCH = 30, // no command has the asked name
    };

    // The array has exactly BOARD_FUNC_COUNT entries. An initializer with more entries fails to
    // compile, and one with fewer leaves the trailing strings default-constructed.
    static const std::string kInteractBoardFuncList[BOARD_FUNC_COUNT];

    // The command's name, "" outside the list.
    static std::string GetInteractBoardFuncName(const _INTERACT_BOARD_SIGNAL_TYPE &type);
    // The first command with exactly this name, BOARD_NO_MATCH when none has it.
    static _INTERACT_BOARD_SIGNAL_TYPE GetInteractSignalType(const std::string &name);
};
