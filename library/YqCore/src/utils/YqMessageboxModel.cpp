/*
 * Keeps a table that maps message-box type numbers to ready-made YqCommonMessageBoxParams, filled
 * from the static row table with every text key resolved through YqTextLookup.
 * InitYqMessageBoxParams fills the table, and GetYqMessageBoxParams hands out copies of its
 * entries; both take the same mutex. Texts are looked up once, when the table is filled, so the
 * stored strings stay as they were then until it is filled again. A lookup for a type with no row
 * falls back to the entry stored under MSGBOX_DEFAULT.
 */
#include "YqMessageboxModel.h"

#include "YqTextLookup.h"

#include <map>
#include <mutex>

using namespace YqMessageboxModel;

namespace {

// Keyed by the plain int type, holding the default entry plus one entry per row.
std::map<int, YqCommonMessageBoxParams> g_mapMessageBox;
// The lookup also writes to the map (the default entry's type, and possibly creating it), so
// lookups need the lock as much as the fill does.
std::mutex g_messageBoxMutex;

// The client never runs on macOS here; the flag picks the older pictures.
const bool g_bMacOS13 = false;

const char *const kCameraImage = ":/res/img/Room/MacAccess/mac_access_camera_401x281.png";
const char *const kCameraImageV2 = ":/res/img/Room/MacAccess/mac_access_camera_401x281_V2.png";
const char *const kMicImage = ":/res/img/Room/MacAccess/mac_access_microphone_401x281.png";
const char *const kMicImageV2 = ":/res/img/Room/MacAccess/mac_access_microphone_401x281_V2.png";

// One row of the table: text keys (null for an empty text), style, flag,
// scene tag and image.
struct Row {
    // The YqCommonMessageBoxType value and the map key; a later row with the same type would
    // replace an earlier one in the map.
    int type;
    const char *title;
    const char *content;
    const char *confirm;
    const char *cancel;
    // Copied into nBoxStyle unchanged.
    int style;
    bool flag;
    // Becomes qsSceneTag; a null tag is stored as an empty string.
    const char *tag;
    // A Qt resource path (the leading ":/"), null for rows without a picture.
    const char *image;
};

const char *const kErrTitle = "YqCommonMessageBox.StartLiveErrTitle";
const char *const kKnow = "YqRoom.knowBtn";
const char *const kNetAbnormal = "YqCommonMessageBox.NetAbnormal";
const char *const kGotoSetting = "YqMacAccessPopupView.GotoSystemSetting";
const char *const kAccessCancel = "YqMacAccessPopupView.Cancel";
const char *const kConfirm = "YqCommon.ConfirmBtn";
const char *const kCancel = "YqCommon.CancelBtn";

// Row order does not matter, since each row is stored under its own type. Several types share
// identical texts and differ only in their number, for example 6, 10 and 11.
const Row kRows[] = {
    {2, "YqCommon.CourseWareFailedTitle", "YqCommon.CourseWareFailedDesc", "YqCommon.CourseWareAbort",
     "YqBindInfoBubble.IKnow", 3, true, nullptr, nullptr},
    {3, "YqCommon.SwitchLayoutFailedTitle", "YqCommon.SwitchLayoutFailedDesc", "YqBindInfoBubble.IKnow", nullptr, 2,
     true, nullptr, nullptr},
    {5, "YqRoomShared.StopSharedWin", "YqRoomShared.StopSharedContent", kKnow, nullptr, 2, true, nullptr, nullptr},
    {6, kErrTitle, "YqCommonMessageBox.StartLiveErr", "YqCommonMessageBox.ReEnter", kCancel, 3, true, nullptr, nullptr},
    {7, kErrTitle, "YqCommonMessageBox.TrovaEnd", "YqCommonMessageBox.ExitRoom", nullptr, 2, true, nullptr, nullptr},
    {8, kErrTitle, "YqCommonMessageBox.LiveUnStart", kKnow, nullptr, 2, true, nullptr, nullptr},
    {9, kErrTitle, "YqCommonMessageBox.AcessDenied", "YqCommonMessageBox.ExitRoom", nullptr, 2, true, nullptr, nullptr},
    {10, kErrTitle, "YqCommonMessageBox.StartLiveErr", "YqCommonMessageBox.ReEnter", kCancel, 3, true, nullptr,
     nullptr},
    {11, kErrTitle, "YqCommonMessageBox.StartLiveErr", "YqCommonMessageBox.ReEnter", kCancel, 3, true, nullptr,
     nullptr},
    {12, kErrTitle, "YqCommonMessageBox.TrovaDelete", "YqCommonMessageBox.ExitRoom", nullptr, 2, true, nullptr,
     nullptr},
    {13, kErrTitle, "YqCommonMessageBox.UnMainTeacher", kKnow, nullptr, 2, true, nullptr, nullptr},
    {14, "YqCommonMessageBox.HighCPU", "YqCommonMessageBox.HighCPUDesc", kKnow, nullptr, 10, false, nullptr, nullptr},
    {15, "YqCommonMessageBox.BeautyInvalid", "YqCommonMessageBox.BeautyNetWorkDesc", kKnow, nullptr, 2, true, nullptr,
     nullptr},
    {17, "YqCommonMessageBox.BeautyInvalid", "YqCommonMessageBox.BeautyInvalidDesc", kKnow, nullptr, 2, true, nullptr,
     nullptr},
    {18, "YqCommonMessageBox.BeautyInvalid", "YqCommonMessageBox.BeautyFail", kKnow, nullptr, 2, true, nullptr,
     nullptr},
    {20, "YqToast.CameraOpenAccess", "YqToast.CameraPermissionGuidanceInstructions", kGotoSetting, kAccessCancel, 3,
     false, nullptr, nullptr},
    {21, "YqToast.CameraOpenAccess", "YqMacAccessPopupView.CameraWarningTextDownV2", kGotoSetting, kAccessCancel, 3,
     false, nullptr, g_bMacOS13 ? kCameraImageV2 : kCameraImage},
    {22, "YqToast.CameraDeviceAbnormality", "YqToast.CameraDeviceAbnormalityText", kKnow, nullptr, 2, false,
     "Camera Abnormality", nullptr},
    {23, "YqToast.CameraDisconnect", "YqToast.CameraDisconnectText", kKnow, nullptr, 2, false, nullptr, nullptr},
    {25, "YqToast.MicOpenAccess", "YqToast.MicPermissionGuidanceInstructions", kGotoSetting, kAccessCancel, 3, false,
     nullptr, nullptr},
    {26, "YqToast.MicOpenAccess", "YqMacAccessPopupView.MicWarningTextDownV2", kGotoSetting, kAccessCancel, 3, false,
     nullptr, g_bMacOS13 ? kMicImageV2 : kMicImage},
    {27, "YqToast.MicDeviceAbnormality", "YqToast.MicDeviceAbnormalityText", kKnow, nullptr, 2, false,
     "Microphone Abnormality", nullptr},
    {28, "YqToast.MicDisconnect", "YqToast.MicDisconnectText", kKnow, nullptr, 2, false, nullptr, nullptr},
    {30, "YqToast.SpeakerDeviceAbnormality", "YqToast.SpeakerDeviceAbnormalityText", kKnow, nullptr, 2, false,
     "Speaker Abnormality", nullptr},
    {31, "YqToast.SpeakerDisconnect", "YqToast.SpeakerDisconnectText", kKnow, nullptr, 2, false, nullptr, nullptr},
    {33, "YqCommonMessageBox.NetBad", "YqCommonMessageBox.NetBadDesc", kKnow, nullptr, 2, true, nullptr, nullptr},
    {34, kNetAbnormal, "YqCommonMessageBox.NetAbnormalDesc", kKnow, nullptr, 2, false, nullptr, nullptr},
    {35, kNetAbnormal, "YqCommonMessageBox.NetAbnormalDesc", kKnow, nullptr, 2, false, "Severely weak network",
     nullptr},
    {36, kNetAbnormal, "YqCommonMessageBox.NetAbnormalDesc", kKnow, nullptr, 2, false, "Courseware page turning",
     nullptr},
    {37, kNetAbnormal, "YqCommonMessageBox.NetDisconnect", "YqCommonMessageBox.ExitRoomBtn", nullptr, 2, false, nullptr,
     nullptr},
    {38, kNetAbnormal, "YqCommonMessageBox.BussinessAbnormal", kKnow, nullptr, 2, false, nullptr, nullptr},
    {39, kNetAbnormal, "YqCommonMessageBox.BussinessAbnormal", kKnow, nullptr, 2, false, "General business interface",
     nullptr},
    {40, "YqCommonMessageBox.IPNoChina", "", kKnow, nullptr, 2, false, nullptr, nullptr},
    {49, "YqPenBoard.sureClearPainterTitle", "YqPenBoard.sureClearPainterWarning", kConfirm, kCancel, 3, true, nullptr,
     nullptr},
    {51, "YqHttpMsg.AliveEnd", "YqHttpMsg.AliveTip", "YqStartLiveErrTip.RetryStartLive", nullptr, 2, true, nullptr,
     nullptr},
    {55, "YqRoom.PersonalLiveEndTitle", "YqRoom.PersonalLiveEndText", kConfirm, kCancel, 3, true, nullptr, nullptr},
    {56, "YqCommon.EndConnect", "YqCommon.EndConnectText", kConfirm, nullptr, 2, true, nullptr, nullptr},
    {57, "YqRoom.NetworkBadTitle1", nullptr, "YqRoom.NetworkBadConfirmBtn1", "YqRoom.NetworkBadCancelBtn1", 3, true,
     nullptr, nullptr},
    {58, "YqRoom.NetworkBadTitle2", "YqRoom.NetworkBadText2", "YqRoom.NetworkBadConfirmBtn2",
     "YqRoom.NetworkBadCancelBtn2", 3, true, nullptr, nullptr},
    {59, "YqRoom.NetworkBadTitle3", nullptr, "YqRoom.NetworkBadConfirmBtn3", nullptr, 2, true, nullptr, nullptr},
    {62, "YqCommon.Tips.Error", "YqFooterTip.Develop", kConfirm, nullptr, 2, false, nullptr, nullptr},
    {63, "YqBeautySettingView.ResetDefaultMsg", nullptr, kConfirm, kCancel, 3, false, nullptr, nullptr},
    {66, "YqAudioSettingView.Title", "YqAudioSettingView.Text", "YqAudioSettingView.OK", kCancel, 3, false, nullptr,
     nullptr},
    {68, "YqBeautySettingView.UseMakeup", "YqBeautySettingView.UseMakeupTip", kKnow, nullptr, 10, false, nullptr,
     nullptr},
    {69, "YqBeautySettingView.UseFilter", "YqBeautySettingView.UseFilterTip", kKnow, nullptr, 10, false, nullptr,
     nullptr},
    {70, "YqCommonMessageBox.MicErrorTitle", "YqCommonMessageBox.MicErrorDesc", kKnow, nullptr, 10, false, nullptr,
     nullptr},
    {72, "YqCommon.Tips.Info", "YqApp.DpiChangeTip", kConfirm, kCancel, 3, false, nullptr, nullptr},
    {73, "YqCommon.LanguageChangeDesc", nullptr, kConfirm, kCancel, 3, false, nullptr, nullptr},
};

// The text of a key; a row without a key has an empty text.
std::string Text(const char *key) {
    // A null key gives an empty string without consulting the lookup.
    return key != nullptr ? YqTextLookup::GetInstance()->Str(key) : "";
}

} // namespace

// The scene tag is the only member converted to QString; all the other texts are kept as
// std::string.
YqCommonMessageBoxParams::YqCommonMessageBoxParams(YqCommonMessageBoxType type, int boxStyle, bool boxFlag,
                                                   const std::string &sceneTag, const std::string &title,
                                                   const std::string &content, const std::string &confirmText,
                                                   const std::string &cancelText, const std::string &extraText,
                                                   const std::string &imagePath)
    : strTitle(title), strContent(content), strConfirmText(confirmText), strCancelText(cancelText),
      strExtraText(extraText), strImagePath(imagePath), qsSceneTag(QString::fromStdString(sceneTag)), nType(type),
      nBoxStyle(boxStyle), bBoxFlag(boxFlag) {}

// The map is not cleared, so calling this again overwrites the same keys with freshly looked-up
// texts and keeps nothing stale apart from entries under keys that no row covers.
void InitYqMessageBoxParams() {
    std::lock_guard<std::mutex> lock(g_messageBoxMutex);
    // Apart from the style, the default entry keeps whatever the default constructor gives,
    // including empty texts.
    YqCommonMessageBoxParams first;
    first.nBoxStyle = 2;
    g_mapMessageBox[MSGBOX_DEFAULT] = first;
    for (const Row &row : kRows) {
        // The extra text is left empty for every row.
        g_mapMessageBox[row.type] = YqCommonMessageBoxParams(
            static_cast<YqCommonMessageBoxType>(row.type), row.style, row.flag, row.tag != nullptr ? row.tag : "",
            Text(row.title), Text(row.content), Text(row.confirm), Text(row.cancel), "", Text(row.image));
    }
}

// Returns a copy, so a caller may change its result without touching the table.
YqCommonMessageBoxParams GetYqMessageBoxParams(int type) {
    std::lock_guard<std::mutex> lock(g_messageBoxMutex);
    auto it = g_mapMessageBox.find(type);
    if (it != g_mapMessageBox.end()) {
        return it->second;
    }
    // If the table was never filled, operator[] creates a default-constructed entry here, one
    // without the style of 2 that the fill sets. The requested type is written into the stored
    // default entry itself, so, for example, asking for 99 returns the default with nType 99 and
    // leaves 99 in the stored entry until the next unknown request or fill.
    YqCommonMessageBoxParams &fallback = g_mapMessageBox[MSGBOX_DEFAULT];
    fallback.nType = static_cast<YqCommonMessageBoxType>(type);
    return fallback;
}
