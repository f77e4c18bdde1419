// The room logic's room information, its backend answers during entry and
// the small helpers of the room page.
#include "YqRoomLogic.h"

#include "Cache.h"
#include "IYqRoom.h"
#include "YqFrontendModel.h"
#include "YqHandOff.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"
#include "YqObsLogic.h"
#include "YqRoomInfoReader.h"
#include "YqUtils.h"

#include <json11.hpp>
#include <util/platform.h>

#include <regex>

// ---- Room information ----

void YqRoomLogic::GetAdditionalLiveRoomInfoV3(int ret, const std::string &data) {
    // The reply counts as failed when ret is non-zero or the text is not a JSON object; a parse
    // error yields a null value, which fails the check. On failure only the report is sent and no
    // cache changes.
    YQ_LOG_INFO("<<< [Init] GetAdditionalLiveRoomInfoV3 ret: %d", ret);
    std::string err;
    const json11::Json value = json11::Json::parse(data, err);
    if (ret != 0 || !YqUtils::CheckJsonIsValid(value, YqCommonDef::BASIC_DATA_TYPE_OBJECT)) {
        YqUtils::ALiveLinkReport("enterRoom:coreAPI", "room_info_failure", {}, "");
        YQ_LOG_ERROR("<<< [Init] GetAdditionalLiveRoomInfoV3 failed");
        return;
    }
    YqLiveRoomCache *roomCache = YqLiveRoomCache::GetInstance();
    // The room cache is changed on a copy and only takes effect at SetRoomCache below. Fields that
    // ReadAdditional leaves alone keep their stored values.
    YqRoomCache room = roomCache->GetRoomCache();
    YqRoomInfoReader::ReadAdditional(value, room);
    Cache *cache = Cache::GetInstance();
    // json11 yields 0 and false for missing or mistyped fields, so such a reply stores those
    // defaults.
    cache->Set("YqRoomCache.nViewCount", value["view_count"].int_value());
    cache->Set("YqRoomCache.bIsProviderApp", value["is_provider_app"].bool_value());
    roomCache->SetRoomCache(room);
    roomCache->SetBackgroundInfoCache(YqRoomInfoReader::BackgroundOf(value));
    // These two run only after the caches above are written, so they read the new room data.
    InitLiveHotAndLikeValue();
    InitRoomData2();
    // The reply carries the nickname and the avatar: the own camera's overlay shows them now.
    if (YqObsLogic *obs = YqObsLogic::GetInstance()) {
        obs->UpdateCameraWaterFilterSourceState(cache->GetString("YqRoomConfigCache.strUserId"), true, true);
    }
}

void YqRoomLogic::ConnectSignals() {
    YqNetworkManager *network = YqNetworkManager::GetInstance();
    // Every connection is unique: a second room of the process must not double the answers.
    const auto unique = static_cast<Qt::ConnectionType>(Qt::AutoConnection | Qt::UniqueConnection);
    connect(network, &YqNetworkManager::sigGetToolsInfo, this, &YqRoomLogic::onGetToolsInfoRequest, unique);
    connect(network, &YqNetworkManager::sigStartLive, this, &YqRoomLogic::onStartLiveRequest, unique);
    connect(network, &YqNetworkManager::sigUpdateQuality, this, &YqRoomLogic::onUpdateQualityRequest, unique);
    connect(network, &YqNetworkManager::sigGetLiveRoomLikeValue, this, &YqRoomLogic::onGetLiveRoomLikeValue, unique);
    connect(network, &YqNetworkManager::sigGetLiveRoomHotValue, this, &YqRoomLogic::onGetLiveRoomHotValue, unique);
    connect(network, &YqNetworkManager::sigGetRoomShareURL, this, &YqRoomLogic::onGetRoomShareURL, unique);
    connect(network, &YqNetworkManager::sigSetCurrentTeacher, this, &YqRoomLogic::onSetCurrentTeacher, unique);
    connect(network, &YqNetworkManager::sigGetAutoConnectMicState, this, &YqRoomLogic::onGetAutoConnectMicState,
            unique);
    connect(network, &YqNetworkManager::sigAliveJumpCommunity, this, &YqRoomLogic::onAliveJumpCommunity, unique);
    connect(network, &YqNetworkManager::sigStopLive, this, &YqRoomLogic::onStopLive, unique);
    connect(network, &YqNetworkManager::sigLeaveLiveRoom, this, &YqRoomLogic::onLeaveLiveRoom, unique);
    connect(network, &YqNetworkManager::sigManualStop, this, &YqRoomLogic::onManualStop, unique);
    // The invite answer is taken once; armed again only when the last one was used.
    // An answer already queued is still delivered after the disconnect: the
    // shared flag lets only the first through. The network thread that emits
    // next may be the one that destroys the disconnected slot.
    if (!m_inviteConnection) {
        // The flag is shared by every copy of the slot, including copies of an answer already
        // queued.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_inviteConnection =
            connect(network, &YqNetworkManager::sigGetInviteTeacherUrl, this,
                    yqhandoff::CrossThreadSlot([this, done](int ret, const std::string &url, const std::string &wxUrl) {
                        // exchange returns the old value, so only the first delivery sees false
                        // and goes through.
                        if (!done->exchange(true)) {
                            OnInviteTeacherUrl(ret, url, wxUrl);
                        }
                    }));
    }
}

void YqRoomLogic::OnInviteTeacherUrl(int ret, const std::string &strInviteUrl, const std::string &strwxCodeUrl) {
    // The handle is cleared after the disconnect so that the next ConnectSignals call arms the
    // answer again.
    disconnect(m_inviteConnection);
    m_inviteConnection = QMetaObject::Connection();
    YQ_LOG_INFO("<<< [直播间业务] 邀请老师链接 ret = %d", ret);
    // Both addresses are cached whatever ret says, including on failure.
    YqInviteTeacherCache invite;
    invite.strInviteUrl = strInviteUrl;
    invite.strWxCodeUrl = strwxCodeUrl;
    YqLiveRoomCache::GetInstance()->SetInviteTeacherCache(invite);
}

void YqRoomLogic::LocalFilesToCacheData() {
    YQ_LOG_INFO("<<< [直播间业务] 遍历本地图片开始");
    YQ_LOG_INFO("<<< [直播间业务] 遍历本地图片结束");
}

bool YqRoomLogic::GetCertainTypeFilesFromDir(const std::string &dir, const std::string &ext,
                                             std::vector<std::string> &out) {
    // An unopened folder still returns true and leaves out unchanged; out is appended to and never
    // cleared.
    os_dir_t *folder = os_opendir(dir.c_str());
    if (folder == nullptr) {
        return true;
    }
    const std::string marker = "." + ext;
    while (os_dirent *entry = os_readdir(folder)) {
        // Subfolders are skipped, so the directory entries themselves never reach out.
        if (entry->directory) {
            continue;
        }
        const std::string name = entry->d_name;
        // The name is cut at the first occurrence of "." plus ext, and names without it are added
        // whole. With ext "png": "a.png" gives "a", "x.png.bak" gives "x", and "b.jpg" stays
        // "b.jpg".
        const size_t at = name.find(marker);
        out.push_back(at == std::string::npos ? name : name.substr(0, at));
    }
    os_closedir(folder);
    return true;
}

std::string YqRoomLogic::GetDefaultBgPath(const std::string &fileName) {
    // Only the last extension is dropped. For example, "3_virtual.jpg" gives
    // "/res/ali/res/background/3_virtual.png", and a name without a dot is used whole.
    const size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string path = std::string("/res") + "/ali/res/background/" + stem + ".png";
    YQ_LOG_INFO("<<< [直播间业务] 拼接默认背图路径[%s]", path.c_str());
    return path;
}

// Returns -1 for an empty name, 0 for exactly "falsification", 2 for digits followed by "_virtual"
// and one extension, and 1 for anything else. For example, "12_virtual.png" gives 2, while
// "a_virtual.png" and "12_virtual.tar.gz" give 1, because \w+ admits no dot.
int YqRoomLogic::GetVirtualBackgroundType(const std::string &name) {
    if (name.empty()) {
        YQ_LOG_INFO("[Virtual Bg] Set virtual bg close. %s : ", name.c_str());
        return -1;
    }
    if (name == "falsification") {
        return 0;
    }
    // The static regex is built once, on first use.
    static const std::regex kDefault(R"(^\d+_virtual\.\w+$)", std::regex::ECMAScript);
    if (std::regex_match(name, kDefault)) {
        YQ_LOG_INFO("[Virtual Bg] Set default virtual bg open %s : ", name.c_str());
        return 2;
    }
    YQ_LOG_INFO("[Virtual Bg] Set custom virtual bg open %s : ", name.c_str());
    return 1;
}

void YqRoomLogic::InitLiveHotAndLikeValue() {
    YQ_LOG_INFO("<<< [Init]");
    // Only the like value is asked for here; the hot value follows from onGetLiveRoomLikeValue
    // when heat is on.
    YqNetworkManager::GetInstance()->GetLiveRoomLikeValue();
}

int YqRoomLogic::GetCurrentFrameRate() {
    YQ_LOG_INFO("<<< [直播间业务] 获取共享前帧率");
    // A stored quality of 0 gives 24 and any other value gives 15.
    return m_eQuality.load() != 0 ? 15 : 24;
}

YqQuality YqRoomLogic::GetLastQuality() {
    const int quality = m_eQuality.load();
    YQ_LOG_INFO("<<< [直播间业务] 获取共享前清晰度[%d]", quality);
    // The stored integer is cast back without a range check.
    return static_cast<YqQuality>(quality);
}

// ---- Answers of the room entry ----

void YqRoomLogic::onStartLiveRequest(int, int) {}

void YqRoomLogic::onUpdateQualityRequest(int) {}

void YqRoomLogic::onGetLiveRoomLikeValue(int ret, int nLikeValue, bool bSwitch) {
    YQ_LOG_INFO("<<< [Init] ret[%d], nLikeValue[%d], bSwitch[%d]", ret, nLikeValue, bSwitch ? 1 : 0);
    const int heatOn = Cache::GetInstance()->GetInt("YqRoomConfigCache.nIsHeatOn");
    if (IYqRoom *view = m_pRoomView) {
        // The switches are updated on every answer that finds a view, but the like value only when
        // ret is 0 and the switch is on.
        view->UpdateRoomValueSwitch(heatOn, YqLiveRoomCache::GetInstance()->GetRoomCacheConst().nIsOnlineOn, bSwitch);
        if (ret == 0 && bSwitch) {
            view->UpdateLikeValue(nLikeValue);
        }
    }
    // The hot value is requested whenever heat is 1, regardless of ret or a view.
    if (heatOn == 1) {
        YqNetworkManager::GetInstance()->GetLiveRoomHotValue();
    }
}

void YqRoomLogic::onGetLiveRoomHotValue(int ret, const int &nHeat) {
    YQ_LOG_INFO("<<< [Init] ret[%d], nHeat[%d]", ret, nHeat);
    IYqRoom *view = m_pRoomView;
    // A failed answer, or one with no view, changes nothing.
    if (ret == 0 && view != nullptr) {
        view->UpdateHotValue(nHeat);
    }
}

void YqRoomLogic::onGetRoomShareURL(int ret, const std::string &strPageUrl, const std::string &strShortUrl,
                                    const std::string &strLittleProgramQRcodeUrl, const std::string &strShortPageUrl,
                                    bool bInit) {
    // Only the entry's own request, when it succeeds, fills the share cache.
    if (!bInit || ret != 0) {
        return;
    }
    YqShareLivingRoomCache share;
    share.strShortUrl = strShortUrl;
    share.strLittleProgram = strLittleProgramQRcodeUrl;
    share.strPageUrl = strPageUrl;
    share.strShortPageUrl = strShortPageUrl;
    // Marks the share cache as filled.
    share.nIsSet = 1;
    YqLiveRoomCache::GetInstance()->SetShareLivingRoomCache(share);
}

void YqRoomLogic::onGetAutoConnectMicState(int ret, std::string strResponseData) {
    if (ret != 0) {
        return;
    }
    std::string err;
    const json11::Json value = json11::Json::parse(strResponseData, err);
    // The cached state changes only for an object with a boolean "state"; any other answer keeps
    // the old value.
    if (YqUtils::CheckJsonIsValid(value, YqCommonDef::BASIC_DATA_TYPE_OBJECT) && value["state"].is_bool()) {
        Cache::GetInstance()->Set("YqRoomConfigCache.bAutoConnectMicState", value["state"].bool_value());
    }
}

void YqRoomLogic::onAliveJumpCommunity(int ret, std::string strCommunityURL) {
    if (ret != 0 || strCommunityURL.empty()) {
        return;
    }
    // The backend client hands over the address itself; an answer text is read for its "jumpUrl".
    std::string err;
    // Text that parses to a non-object, such as a plain address, is stored as is. {"jumpUrl":"u"}
    // stores "u", and an object without a string jumpUrl stores nothing.
    const json11::Json value = json11::Json::parse(strCommunityURL, err);
    std::string jumpUrl = strCommunityURL;
    if (value.is_object()) {
        if (!value["jumpUrl"].is_string()) {
            return;
        }
        jumpUrl = value["jumpUrl"].string_value();
    }
    YqLiveRoomCache *roomCache = YqLiveRoomCache::GetInstance();
    YqRoomCache room = roomCache->GetRoomCache();
    room.strJumpUrl = jumpUrl;
    roomCache->SetRoomCache(room);
}
