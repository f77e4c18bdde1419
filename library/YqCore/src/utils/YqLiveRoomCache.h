#pragma once

#include "YqCoreExport.h"
#include "YqMixStreamItemInfo.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The white-board part of the room record ("white_board" of the room information).
struct YQCORE_API YqWhiteBoardCache {
    std::string strUserId;
    std::string strTaskId;
    int nPushState = 0;

    bool operator==(const YqWhiteBoardCache &o) const {
        return strUserId == o.strUserId && strTaskId == o.strTaskId && nPushState == o.nPushState;
    }
    bool operator!=(const YqWhiteBoardCache &o) const { return !(*this == o); }
};

// The room record from the backend's additional room information.
struct YQCORE_API YqRoomCache {
    YqWhiteBoardCache stWhiteBoard;
    std::string strUserTitle;
    std::string strJumpUrl;
    std::string strSpare1;
    std::string strSpare2;
    std::string strSpare3;
    std::string strSpare4;
    bool bSpare1 = false;
    bool bSpare2 = false;
    int nViewCount = 0;
    int nAppVersionType = 0;
    int nVersionTypeSub = 0;
    int nIsCanExceptional = 0;
    int nIsShowViewCount = 0;
    int nIsShowReward = 0;
    int nIsOnlineOn = 0;
    int nIsOnlineList = 0;
    int nIsPrizeOn = 0;
    int nIsSignInOn = 0;
    int nIsRedPacketOn = 0;
    int nIsOpenVote = 0;
    int nIsOpenQus = 0;
    int nZbStartAt = 0;
    int nLivePushTimeLimitMinutes = 0;
    int nFirstActualStartTime = 0;

    bool operator==(const YqRoomCache &o) const;
    bool operator!=(const YqRoomCache &o) const { return !(*this == o); }
};

// The room's current background: the image is shown when nType is 1, the
// colour (decimal text) otherwise.
struct YQCORE_API YqCurrentBackground {
    std::string strValue;
    std::string strImage;
    int nType = 0;

    bool operator==(const YqCurrentBackground &o) const {
        return strValue == o.strValue && strImage == o.strImage && nType == o.nType;
    }
    bool operator!=(const YqCurrentBackground &o) const { return !(*this == o); }
};

// The room's current custom mix-stream template as the backend returns it.
struct YQCORE_API YqCustomMixStreamCache {
    int nPipState = -1;                                       // "pip_state"; -1: absent
    int nLayoutType = 8;                                      // "layout_type"
    int nOperatingScene = 9;                                  // "operating_scene"
    int nMcuMixScene = 9;                                     // "mcu_mix_scene"
    std::vector<YqBackendModel::_MixStreamItemInfo> vecItems; // "custom_layout_arr"
    std::string strSharedUserId;                              // "shared_user_id"
};

// The addresses with which the main teacher invites another teacher.
struct YQCORE_API YqInviteTeacherCache {
    std::string strInviteUrl; // "invite_url"
    std::string strWxCodeUrl; // "wx_code_url"
};

// The room's share addresses.
struct YQCORE_API YqShareLivingRoomCache {
    std::string strShortUrl;      // "short_url"
    std::string strLittleProgram; // "little_program"
    std::string strPageUrl;       // "page_url"
    std::string strShortPageUrl;  // "short_page_url"
    int nIsSet = 0;               // 1 when stored from the asynchronous share answer

    bool operator==(const YqShareLivingRoomCache &o) const {
        return strShortUrl == o.strShortUrl && strLittleProgram == o.strLittleProgram && strPageUrl == o.strPageUrl &&
               strShortPageUrl == o.strShortPageUrl && nIsSet == o.nIsSet;
    }
    bool operator!=(const YqShareLivingRoomCache &o) const { return !(*this == o); }
};

// A group of the interactive tool box; groups are ordered by nIndex alone.
struct YQCORE_API YqToolGroup {
    int nIndex = 0;           // position in the answer's array
    bool bIsShowName = false; // "is_show_name"
    std::string strName;      // "name"
    std::string strNameEn;    // "name_en"

    bool operator<(const YqToolGroup &o) const { return nIndex < o.nIndex; }
};

// One tool of a group.
struct YQCORE_API YqToolItem {
    bool bIsEnable = false;          // "is_enable"
    int nState = 0;                  // "state"
    int nWebWidth = 0;               // "web_width"
    int nWebHeight = 0;              // "web_height"
    int nGuideType = 0;              // "guide_type"
    int nUrlType = 0;                // "url_type"
    std::string strToolTag;          // "tool_tag"
    std::string strToolName;         // "tool_name"
    std::string strToolNameEn;       // "tool_name_en"
    std::string strToolTitle;        // "tool_title"
    std::string strToolTitleEn;      // "tool_title_en"
    std::string strUrl;              // "url"
    std::string strHelpUrl;          // "help_url"
    std::string strImgUrl2x;         // "img_url_2x"
    std::string strImgUrl1x;         // "img_url_1x"
    std::string strImgUrl2xDisable;  // "img_url_2x_disable"
    std::string strImgUrl1xDisable;  // "img_url_1x_disable"
    std::string strAdminDetailUrl;   // "admin_detail_url"
    std::string strServiceBuyUrl;    // "service_buy_url"
    std::string strDialogMsgChinese; // "dialog_msg"."chinese"
    std::string strDialogMsgEnglish; // "dialog_msg"."english"
};

// The interactive tool box: group -> (position in the group's "list" -> tool).
struct YQCORE_API YqInteractiveToolCache {
    std::map<YqToolGroup, std::map<int, YqToolItem>> mapToolGroups;
};

// One teacher of the connect-mic user list.
struct YQCORE_API YqConnectMicUser {
    int nId = -1;           // "id"
    int nState = -1;        // "state": 1 online
    int nOnStage = -1;      // "on_stage": 1 on stage
    int nMicOn = -1;        // "mic_on"
    int nCameraOn = -1;     // "camera_on"
    int nUserType = -1;     // "user_type"
    int nRoleType = -1;     // "role_type": 2 is not counted as online
    int nConnectType = -1;  // "connect_type"
    int nConnectState = -1; // "connect_state"
    int nSort = -1;         // "sort": stage order, ascending
    int nType = 0;
    std::string strAppId;    // "app_id"
    std::string strAliveId;  // "alive_id"
    std::string strRoomId;   // "wy_roomid"
    std::string strUserId;   // "user_id"
    std::string strUserName; // "user_name"
    std::string strAvatar;   // "avatar"
    std::string strRoleName; // "role_name"
    std::string strSpare1;
    std::string strSpare2;
    std::string strAppliedAt; // "applied_at"
    std::string strAgreedAt;  // "agreed_at"
    std::string strInvitedAt; // "invited_at"
    std::string strSpare3;
    std::string strAcceptedAt;  // "accepted_at"
    std::string strConnectedAt; // "connected_at"
    std::string strCreatedAt;   // "created_at"
    std::string strUpdatedAt;   // "updated_at"
    std::string strUnionId;     // "universal_union_id"

    bool operator==(const YqConnectMicUser &o) const;
    bool operator!=(const YqConnectMicUser &o) const { return !(*this == o); }
};

// A user on stage, in stage order.
struct YQCORE_API _ConnectMicUserParam {
    std::string strUserId;
    bool bIsSelf = false; // the user is this client's teacher
    bool bCameraOn = false;
    bool bMicOn = false;

    bool operator==(const _ConnectMicUserParam &o) const {
        return strUserId == o.strUserId && bIsSelf == o.bIsSelf && bCameraOn == o.bCameraOn && bMicOn == o.bMicOn;
    }
    bool operator!=(const _ConnectMicUserParam &o) const { return !(*this == o); }
};

using YqConnectMicUserMap = std::unordered_map<std::string, YqConnectMicUser>;
using YqConnectingMicUserList = std::list<std::pair<std::string, _ConnectMicUserParam>>;

// The in-memory state of the open live room. Written by backend calls on
// business-queue threads and by the room logic on the main thread, read from
// many threads: every member is guarded by one mutex and read out as a copy.
class YQCORE_API YqLiveRoomCache {
public:
    static YqLiveRoomCache *GetInstance();
    virtual ~YqLiveRoomCache();

    YqRoomCache GetRoomCache();
    YqRoomCache GetRoomCacheConst();
    void SetRoomCache(const YqRoomCache &room);

    YqCurrentBackground GetBackgroundInfoCache();
    YqCurrentBackground GetBackgroundInfoCacheConst();
    void SetBackgroundInfoCache(const YqCurrentBackground &background);

    YqCustomMixStreamCache GetCustomMixStreamCacheConst();
    void SetCustomMixStreamCache(const YqCustomMixStreamCache &mix);

    YqInteractiveToolCache GetInteractiveToolCache();
    void SetInteractiveToolCache(const YqInteractiveToolCache &tools);

    YqInviteTeacherCache GetInviteTeacherCache();
    void SetInviteTeacherCache(const YqInviteTeacherCache &invite);

    YqShareLivingRoomCache GetShareLivingRoomCacheConst();
    void SetShareLivingRoomCache(const YqShareLivingRoomCache &share);

    void SetConnectMicUserListCache(const YqConnectMicUserMap &users);
    YqConnectMicUserMap GetConnectMicUserListCache();
    YqConnectingMicUserList GetConnectingMicUserListCache();
    // A snapshot of the stored user, or null when the id is unknown. The
    // snapshot stays valid whatever other threads do to the list.
    std::shared_ptr<const YqConnectMicUser> GetConnectMicUserFromList(const std::string &userId);
    bool UpdateConnectMicUser(const YqConnectMicUser &user);
    void SaveConnectMicUserListJson(const std::string &json);
    void GetConnectMicUserListJson(std::string &json);
    int GetOnStageUserCount();
    int GetOnlineUserCount();

    void SaveLiveRoomUnionId(const std::string &unionId);
    std::string GetLiveRoomUnionId();

    void SetPersonalReadyEndState(bool state);
    bool GetPersonalReadyEndState();

    // The room JSON handed to the platform's web pages.
    void GetRoomCacheJson(std::string &json);

    // Resets the room's data when the room is released; keeps the union id,
    // the user-list text and the personal ready-end flag.
    void ClearAllRoomCache();

    YqLiveRoomCache(const YqLiveRoomCache &) = delete;
    YqLiveRoomCache &operator=(const YqLiveRoomCache &) = delete;

protected:
    YqLiveRoomCache();

private:
    YqRoomCache m_roomCache;
    YqCurrentBackground m_currentBackground;
    YqConnectMicUserMap m_mapConnectMicUser;
    YqConnectingMicUserList m_listConnectingMicUser;
    YqInviteTeacherCache m_inviteTeacher;
    YqCustomMixStreamCache m_customMixStream;
    YqShareLivingRoomCache m_shareLivingRoom;
    YqInteractiveToolCache m_interactiveTool;
    std::string m_strLiveRoomUnionId;
    std::string m_strConnectMicUserListJson;
    std::mutex m_mutex;
    bool m_bPersonalReadyEnd = false;
};
