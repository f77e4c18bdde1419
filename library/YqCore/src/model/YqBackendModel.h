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

} // namespace YqBackendModel

using YqBackendModel::YqSwitchDeviceParam;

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
