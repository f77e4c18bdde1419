/*
 * Gives the text of each bridge call and event name and builds the ordered table of
 * interactive-board command names. It then converts a board command's enum value to its name and
 * back. The enum value is the table index, so GetInteractBoardFuncName is a bounds-checked lookup
 * and GetInteractSignalType is a linear search that returns the index of the matching text. Member
 * names and their texts often differ, so any search for a name on the other side of the bridge
 * must use the text, not the member name.
 */
#include "YqWebSDK.h"

// Each pointer is constant-initialized from a string literal, so its text is in place before
// dynamic initialization runs, including the construction of kInteractBoardFuncList below, which
// copies these texts.
const char *const YqWebSDK::kGetSystemInfo = "GetSystemInfo";
const char *const YqWebSDK::kOpenConfirmBox = "OpenConfirmBox";
const char *const YqWebSDK::kGetStudioEvent = "GetStudioEvent";
const char *const YqWebSDK::kUpdateLocalStorage = "UpdateLocalStorage";
const char *const YqWebSDK::kGetLocalStorage = "GetLocalStorage";
const char *const YqWebSDK::kSendToast = "SendToast";
const char *const YqWebSDK::kSendError = "SendError";
const char *const YqWebSDK::kSendOperation = "SendOperation";
// The text sent here differs from the member name, and the same holds for the response name on the
// next line.
const char *const YqWebSDK::kWebRequest = "SendRequestActively";
const char *const YqWebSDK::kWebResponse = "ReturnRequestResults";
const char *const YqWebSDK::kInteractCoursePageChange = "InteractCoursePageChange";
const char *const YqWebSDK::kInteractDeleteBoard = "InteractDeleteBoard";
const char *const YqWebSDK::kInteractBoardCountChange = "InteractBoardCountChange";
const char *const YqWebSDK::kInteractBoardActivePageChange = "InteractBoardActivePageChange";
const char *const YqWebSDK::kOpenFileDisk = "OpenFileDisk";
const char *const YqWebSDK::kInteractBoardInitFinshed = "InteractBoardInitFinshed";
const char *const YqWebSDK::kSendCallBackToQt = "SendCallBackToQt";
const char *const YqWebSDK::kChangeBoardSize = "ChangeBoardSize";
const char *const YqWebSDK::kSendDiscussImMsgToWeb = "SendDiscussImMsgToWeb";
const char *const YqWebSDK::kSendDiscussImMsgToQt = "SendDiscussImMsgToQt";
const char *const YqWebSDK::kSendInteractBoardImMsgToQt = "SendInteractBoardImMsgToQt";
const char *const YqWebSDK::kOpenStuConnectMicMgrList = "OpenStuConnectMicMgrList";
const char *const YqWebSDK::kSendFileAsMsg = "SendFileAsMsg";
const char *const YqWebSDK::kWakeUpLiveDelivery = "WakeUpLiveDelivery";
const char *const YqWebSDK::kGetStuOnLineList = "GetStuOnLineList";
const char *const YqWebSDK::kInviteStuJoinLive = "InviteStuJoinLive";
const char *const YqWebSDK::kAgreeStuJoinLive = "AgreeStuJoinLive";
const char *const YqWebSDK::kConnectStuWheatSwitch = "ConnectStuWheatSwitch";
const char *const YqWebSDK::kGetStuApplyList = "GetStuApplyList";
const char *const YqWebSDK::kSwitchOthersMicToQt = "SwitchOthersMicToQt";
const char *const YqWebSDK::kCallPopupWindow = "CallPopupWindow";
const char *const YqWebSDK::kRousePopupWindow = "RousePopupWindow";
const char *const YqWebSDK::kHideWindow = "HideWindow";
// Unlike most names, this text starts with a lowercase letter, as does kOnConfigChanged's. Exact
// case must be kept.
const char *const YqWebSDK::kLanguageChangeCallback = "onLanguageChangeCallback";
const char *const YqWebSDK::kCancelUseFileCallback = "CancelUseFileCallback";
const char *const YqWebSDK::kUploadFileToCos = "UploadFileToCos";
const char *const YqWebSDK::kInitUploadingFiles = "InitUploadingFiles";
const char *const YqWebSDK::kDeleteUploadingFile = "DeleteUploadingFile";
const char *const YqWebSDK::kSwitchModeCallback = "SwitchModeCallback";
const char *const YqWebSDK::kGetWhiteBoardListCallback = "GetWhiteBoardListCallback";
const char *const YqWebSDK::kGetCurrentFileIdCallback = "GetCurrentFileIdCallback";
const char *const YqWebSDK::kAddBoardCallback = "AddBoardCallback";
const char *const YqWebSDK::kDeleteBoardCallback = "DeleteBoardCallback";
const char *const YqWebSDK::kSwitchBoardCallback = "SwitchBoardCallback";
const char *const YqWebSDK::kActiveBoardCallback = "ActiveBoardCallback";
const char *const YqWebSDK::kActiveCourseCallback = "ActiveCourseCallback";
const char *const YqWebSDK::kSwitchFileCallback = "SwitchFileCallback";
const char *const YqWebSDK::kNextStepCallback = "NextStepCallback";
const char *const YqWebSDK::kPrevStepCallback = "PrevStepCallback";
const char *const YqWebSDK::kSendDiscussTypeCallback = "SendDiscussTypeCallback";
const char *const YqWebSDK::kSendFileMsgCallback = "SendFileMsgCallback";
const char *const YqWebSDK::kWebCallback = "WebCallback";
const char *const YqWebSDK::kTranspondImMsgToWeb = "TranspondImMsgToWeb";
const char *const YqWebSDK::kTranspondImMsgFromWeb = "TranspondImMsgFromWeb";
const char *const YqWebSDK::kGetLiveRoomInfo = "GetLiveRoomInfo";
const char *const YqWebSDK::kGetClientLoginUserInfo = "GetClientLoginUserInfo";
const char *const YqWebSDK::kGetOnlineList = "GetOnlineList";
const char *const YqWebSDK::kToastMessageDisplay = "ToastMessageDisplay";
const char *const YqWebSDK::kOpenBrowser = "OpenBrowser";
const char *const YqWebSDK::kOpenPopupWindow = "OpenPopupWindow";
const char *const YqWebSDK::kCallCloseQtWindow = "CallCloseQtWindow";
const char *const YqWebSDK::kOnConfigChanged = "onConfigChanged";
const char *const YqWebSDK::kGetLocalConfigInfo = "GetLocalConfigInfo";
const char *const YqWebSDK::kOnLiveQualityData = "OnLiveQualityData";
const char *const YqWebSDK::kOnCommonData = "OnCommonData";
const char *const YqWebSDK::kOnCommonDataResponse = "OnCommonDataResponse";
const char *const YqWebSDK::kTriggerPopupNew = "TriggerPopupNew";
const char *const YqWebSDK::kGetCameraPermission = "GetCameraPermission";
const char *const YqWebSDK::kGetMicrophonePermission = "GetMicrophonePermission";
const char *const YqWebSDK::kQtResponse = "QtResponse";
const char *const YqWebSDK::kQtRequest = "QtRequest";
const char *const YqWebSDK::kEnterLiveRoom = "EnterLiveRoom";
const char *const YqWebSDK::kLogout = "Logout";
const char *const YqWebSDK::kOpenSetting = "OpenSetting";
const char *const YqWebSDK::kGetClipboardRoomInfo = "GetClipboardRoomInfo";
const char *const YqWebSDK::kOpenShareWidget = "OpenShareWidget";
const char *const YqWebSDK::kGetLiveRoomState = "GetLiveRoomState";
const char *const YqWebSDK::kBackToLiveRoom = "BackToLiveRoom";
const char *const YqWebSDK::kSaveLiveDataImage = "SaveLiveDataImage";
const char *const YqWebSDK::kOpenLiveDataView = "OpenLiveDataView";
// The text adds an "On" prefix that the member name lacks; the next line does the same.
const char *const YqWebSDK::kStartAppParams = "OnStartAppParams";
const char *const YqWebSDK::kZoomRatioChange = "OnZoomRatioChange";
const char *const YqWebSDK::kEndConnectMic = "EndConnectMic";
const char *const YqWebSDK::kInviteJoinLive = "InviteJoinLive";
const char *const YqWebSDK::kRequestJoinLive = "RequestJoinLive";
const char *const YqWebSDK::kCancelInviteJoinLive = "CancelInviteJoinLive";
const char *const YqWebSDK::kCancelRequestJoinLive = "CancelRequestJoinLive";
const char *const YqWebSDK::kAgreeInviteJoinLive = "AgreeInviteJoinLive";
const char *const YqWebSDK::kRefuseInviteJoinLive = "RefuseInviteJoinLive";
const char *const YqWebSDK::kAgreeOthersJoinLive = "AgreeOthersJoinLive";
const char *const YqWebSDK::kRefuseOthersJoinLive = "RefuseOthersJoinLive";
const char *const YqWebSDK::kSwitchDevice = "SwitchDevice";
const char *const YqWebSDK::kSwitchDeviceState = "SwitchDeviceState";
const char *const YqWebSDK::kGetDeviceState = "GetDeviceState";
const char *const YqWebSDK::kUpdateAutoConnectMicState = "UpdateAutoConnectMicState";
const char *const YqWebSDK::kSyncOnlineListStatus = "SyncOnlineListStatus";
const char *const YqWebSDK::kSyncMicrophoneVolume = "SyncMicrophoneVolume";
const char *const YqWebSDK::kBeforeCloseCallWeb = "BeforeCloseCallWeb";
const char *const YqWebSDK::kDoDownloadFile = "DoDownloadFile";
const char *const YqWebSDK::kOpenQTFileDialog = "OpenQTFileDialog";
const char *const YqWebSDK::kOpenOthersTools = "OpenOthersTools";
const char *const YqWebSDK::kUsingCustomMaterial = "UsingCustomMaterial";
// These shared-file names drop the word "Shared" from their texts. For example, "SwitchFileType"
// and the course command "SwitchFile" are distinct strings. Of this group, only the course and
// board commands further down are in the board table, so GetInteractSignalType("SwitchFileType")
// gives BOARD_NO_MATCH.
const char *const YqWebSDK::kSwitchSharedFileType = "SwitchFileType";
const char *const YqWebSDK::kGetSharedFileType = "GetFileType";
const char *const YqWebSDK::kOpenLocalSharedFile = "OpenLocalFile";
const char *const YqWebSDK::kOpenDialogFromFiledisk = "OpenDialogFromFiledisk";
const char *const YqWebSDK::kUseSharedBoard = "UseBoard";
const char *const YqWebSDK::kSwitchMode = "SwitchMode";
const char *const YqWebSDK::kGetBoardList = "GetWhiteBoardList";
const char *const YqWebSDK::kGetCurrentFileId = "GetCurrentFileId";
const char *const YqWebSDK::kAddBoard = "AddBoard";
const char *const YqWebSDK::kDeleteBoard = "DeleteBoard";
const char *const YqWebSDK::kSwitchBoard = "SwitchBoard";
const char *const YqWebSDK::kInitBoard = "InitBoardPage";
const char *const YqWebSDK::kUseCourseFile = "UseFile";
const char *const YqWebSDK::kSwitchCourseFile = "SwitchFile";
// Next is declared before Prev here, but the table and the enum put Prev at index 9 and Next at
// 10.
const char *const YqWebSDK::kNextCourseStep = "NextStep";
const char *const YqWebSDK::kPrevCourseStep = "PrevStep";
const char *const YqWebSDK::kGetUsingCourse = "GetUsingCourse";
// The texts state the direction the member names leave out: Qt to the web for sending, web to Qt
// for receiving.
const char *const YqWebSDK::kSendBoardImMsg = "QtSendBoardImMsgToWeb";
const char *const YqWebSDK::kRecvBoardImMsg = "WebSendBoardImMsgToQt";
const char *const YqWebSDK::kVisibleToolPannel = "VisibleToolPannel";
const char *const YqWebSDK::kComputerAudioStatusChange = "NotifyComputerAudioStatusChange";
const char *const YqWebSDK::kStartRegionalScreenShare = "StartRegionalScreenShare";
const char *const YqWebSDK::kNotifyRegionalScreenStatus = "NotifyRegionalScreenStatus";
const char *const YqWebSDK::kClearBoard = "Clear";
const char *const YqWebSDK::kSetScale = "SetScale";
// Here the texts use different words from the member names: "SetToolType", "SetBrushThin" and
// "SetLineStyle".
const char *const YqWebSDK::kSetPenType = "SetToolType";
const char *const YqWebSDK::kPenRedo = "PenRedo";
const char *const YqWebSDK::kPenUndo = "PenUndo";
const char *const YqWebSDK::kPenSetText = "PenSetText";
const char *const YqWebSDK::kSetBrushColor = "SetBrushColor";
const char *const YqWebSDK::kSetBrushWeigh = "SetBrushThin";
const char *const YqWebSDK::kSetLineType = "SetLineStyle";
const char *const YqWebSDK::kPenToolChange = "PenToolChange";
const char *const YqWebSDK::kStopShared = "StopShared";
const char *const YqWebSDK::kActiveShowing = "ActiveShowing";
const char *const YqWebSDK::kDestroyBoard = "DestroyBoard";
// This is the only dotted value, and it is not in the board table.
const char *const YqWebSDK::kCefPluginMessageId = "CefViewClientBrowser.TriggerEvent";

// Position i must hold the name of the enum value i. The 28 entries run from kSwitchMode at 0 to
// kDestroyBoard at 27, so inserting or reordering a name without changing the enum the same way
// makes both lookups return the wrong command. Each entry is a std::string copied from a constant
// above. All 28 texts are distinct, so the name-to-type search finds at most one match.
const std::string YqWebSDK::kInteractBoardFuncList[BOARD_FUNC_COUNT] = {
    kSwitchMode,        kGetBoardList,   kGetCurrentFileId, kAddBoard,       kDeleteBoard,    kSwitchBoard,
    kInitBoard,         kUseCourseFile,  kSwitchCourseFile, kPrevCourseStep, kNextCourseStep, kGetUsingCourse,
    kVisibleToolPannel, kSendBoardImMsg, kRecvBoardImMsg,   kClearBoard,     kSetScale,       kSetPenType,
    kPenRedo,           kPenUndo,        kPenSetText,       kSetBrushColor,  kSetBrushWeigh,  kSetLineType,
    kPenToolChange,     kStopShared,     kActiveShowing,    kDestroyBoard,
};

// Converts the enum to its int and rejects anything outside 0..27. BOARD_FUNC_COUNT (28) and
// BOARD_NO_MATCH (30) both return "". For example, BOARD_SET_SCALE (16) yields "SetScale". The
// result is a copy of the table entry.
std::string YqWebSDK::GetInteractBoardFuncName(const _INTERACT_BOARD_SIGNAL_TYPE &type) {
    const int index = static_cast<int>(type);
    if (index < 0 || index >= BOARD_FUNC_COUNT) {
        return "";
    }
    return kInteractBoardFuncList[index];
}

// The comparison is exact and case-sensitive over the 28 entries. "Clear" returns BOARD_CLEAR
// (15), while "clear" or "" returns BOARD_NO_MATCH. Because the texts are distinct, passing any
// in-range value's name back through this function returns that same value.
YqWebSDK::_INTERACT_BOARD_SIGNAL_TYPE YqWebSDK::GetInteractSignalType(const std::string &name) {
    for (int i = 0; i < BOARD_FUNC_COUNT; ++i) {
        if (kInteractBoardFuncList[i] == name) {
            return static_cast<_INTERACT_BOARD_SIGNAL_TYPE>(i);
        }
    }
    return BOARD_NO_MATCH;
}
