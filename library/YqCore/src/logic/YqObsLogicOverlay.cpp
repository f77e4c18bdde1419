// The camera overlay state and the room's desktop audio source.
#include "Cache.h"
#include "IYqRtc.h"
#include "YqLiveRoomCache.h"
#include "YqLogDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqRedact.h"
#include "YqRemoteImage.h"
#include "YqTesselSet.h"
#include "YqTextLookup.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// These are the same names that the room steps create, so the lookups here find those sources.
constexpr const char *kCameraSource = "RoomSharedCameraSource";
constexpr const char *kDesktopAudioSource = "RoomDesktopAudioSource";

// The avatar the caches hold now for a camera ("" when unknown).
std::string CurrentAvatar(const std::string &userId, bool isLocalCamera) {
    // A local avatar comes from the config cache; a remote one comes from the connected-mic user
    // list and is empty once the user is no longer listed.
    if (isLocalCamera) {
        return Cache::GetInstance()->GetString("YqRoomConfigCache.strWxAvatar");
    }
    const auto user = YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(userId);
    return user ? user->strAvatar : std::string();
}

// Sends the downloaded copy of an avatar address, unless the camera's overlay
// is gone or its avatar changed while the copy was fetched.
void ApplyAvatarCopy(const std::string &userId, bool isLocalCamera, const std::string &url, const std::string &path) {
    // Compared with the address the download started for: if the avatar changed, or the user left
    // the list, the finished copy is stale and is dropped.
    if (CurrentAvatar(userId, isLocalCamera) != url) {
        return;
    }
    YqObsLogic *logic = YqObsLogic::GetInstance();
    // This runs as a download callback, possibly after the context or the filter is gone, so each
    // link in the chain is checked before use.
    YqObsHelperImpl *helper = logic != nullptr ? logic->GetObsHelper() : nullptr;
    OBSSource filter = helper != nullptr
                           ? helper->GetFitlerFromSource("tessel_overlay", isLocalCamera ? kCameraSource : userId)
                           : OBSSource();
    if (!filter) {
        return;
    }
    YqTesselSet set(filter);
    set.HeadImage(path.c_str(), true);
}

// Logs that another user's avatar is refused, once per user and value: the
// overlay is updated on every stage or device change of that user.
void WarnRemoteAvatarRefused(const std::string &userId, const std::string &avatar) {
    // These statics live for the whole process; the map gains one entry for each user ever
    // refused, and the mutex serializes concurrent callers.
    static std::mutex mutex;
    static std::map<std::string, std::string> lastRefused; // user id -> refused value
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The first value seen for a user is inserted and logged; a repeat of the same value
        // returns silently, and a changed value replaces the old one and logs again. For one user,
        // the values a, a, b log twice.
        auto inserted = lastRefused.try_emplace(userId, avatar);
        if (!inserted.second) {
            if (inserted.first->second == avatar) {
                return;
            }
            inserted.first->second = avatar;
        }
    }
    YQ_LOG_WARN("avatar of [%s] is no http(s) address, the default picture stays: %s", userId.c_str(),
                YqRedact::Url(avatar).c_str());
}

// The head picture: a local file as it is; an address only as its copy in
// the image cache, fetched first when missing. Nothing is sent until there is
// a file to show (an empty value, a pending or failed download), so the
// overlay keeps its installed default picture: its loader never opens an
// address, and an empty path would leave the camera without any head.
// Another user's avatar is what that user gave the backend, so only an
// http(s) address is taken from it: a path would have the engine put a file
// of this machine into the stream.
void SetHeadImage(YqTesselSet &set, const std::string &userId, bool isLocalCamera, const std::string &avatar) {
    if (avatar.empty()) {
        return;
    }
    // A local camera's avatar may be a file path; a remote one passes only when IsAcceptedUrl
    // accepts it.
    if (!isLocalCamera && !YqRemoteImage::IsAcceptedUrl(avatar)) {
        WarnRemoteAvatarRefused(userId, avatar);
        return;
    }
    // A value without a scheme separator is taken as a local path and shown directly.
    if (avatar.find("://") == std::string::npos) {
        set.HeadImage(avatar.c_str(), true);
        return;
    }
    std::string copy;
    // Resolve fills copy when the cached file is ready; otherwise the callback applies the file
    // later. The callback captures by value because set and the caller's strings are gone by then.
    const YqRemoteImage::Result result =
        YqRemoteImage::Resolve(avatar, copy, [userId, isLocalCamera, avatar](bool ok, const std::string &path) {
            if (ok) {
                ApplyAvatarCopy(userId, isLocalCamera, avatar, path);
            } else {
                YQ_LOG_WARN("avatar of [%s] not fetched, the default picture stays", userId.c_str());
            }
        });
    // Any other result sends nothing now, so the default picture stays.
    if (result == YqRemoteImage::READY) {
        set.HeadImage(copy.c_str(), true);
    }
}

void SetLocalState(YqTesselSet &set, const std::string &userId, bool refreshName) {
    Cache *cache = Cache::GetInstance();
    SetHeadImage(set, userId, true, cache->GetString("YqRoomConfigCache.strWxAvatar"));
    // The name is written when asked, or whenever nAliveMode is 0; in training mode it is written
    // as empty.
    if (refreshName || cache->GetInt("YqRoomConfigCache.nAliveMode") == 0) {
        const bool training = cache->GetBool("YqLoginCache.bIsTraining");
        set.Name(training ? "" : cache->GetString("YqRoomConfigCache.strWxNickname").c_str());
    }
    // The user is the main speaker only when the round table is on (value 1) and this user is the
    // main teacher; otherwise the identity is teacher.
    const bool mainSpeaker =
        cache->GetInt("YqRoomConfigCache.nIsRoundTableOn") == 1 &&
        cache->GetString("YqRoomConfigCache.strMainTeacherUserId") == cache->GetString("YqRoomConfigCache.strUserId");
    set.SetIdentity(mainSpeaker ? YqTesselSet::IDENTITY_MAIN_SPEAKER : YqTesselSet::IDENTITY_TEACHER);
    // Runs on queues and the IM thread, also after the wrapper's release.
    IYqRtc *rtc = PeekRtcInstance();
    if (rtc == nullptr) {
        YQ_LOG_WARN("no RTC instance, the local camera counts as stopped");
    }
    // Counts as left when there is no RTC instance or the local preview has not started.
    set.Leave(rtc == nullptr || !rtc->IsLocalPreviewStarted());
}

void SetRemoteState(YqTesselSet &set, const std::string &userId, bool refreshName) {
    const auto user = YqLiveRoomCache::GetInstance()->GetConnectMicUserFromList(userId);
    // A user no longer in the list leaves the overlay unchanged.
    if (!user) {
        return;
    }
    Cache *cache = Cache::GetInstance();
    std::string tips;
    // Any camera value other than exactly 1 counts as left.
    bool leave = user->nCameraOn != 1;
    // The main teacher, when not on stage, shows the wait-to-enter text and counts as left
    // whatever the camera state.
    if (user->nOnStage != 1 && userId == cache->GetString("YqRoomConfigCache.strMainTeacherUserId")) {
        tips = YqTextLookup::GetInstance()->Str("YqCommon.WaitEnterRoom");
        leave = true;
    }
    SetHeadImage(set, userId, false, user->strAvatar);
    if (refreshName || cache->GetInt("YqRoomConfigCache.nAliveMode") == 0) {
        set.Name(cache->GetBool("YqLoginCache.bIsTraining") ? "" : user->strUserName.c_str());
    }
    // Role types 0 to 2 map to identities 1 to 3, so role 2 gives Identity(3); any other role
    // leaves the identity as it was.
    if (user->nRoleType >= 0 && user->nRoleType <= 2) {
        set.SetIdentity(YqTesselSet::Identity(user->nRoleType + 1));
    }
    // tips is empty for everyone except a waiting main teacher, so any earlier tip text is
    // cleared.
    set.SetLeaveTips(tips.c_str());
    set.Leave(leave);
    // Muted unless nMicOn is exactly 1.
    set.MuteVolume(user->nMicOn != 1);
}

} // namespace

void YqObsLogic::UpdateCameraWaterFilterSourceState(const std::string &userId, bool isLocalCamera, bool refreshName) {
    YQ_LOG_INFO("start...");
    YQ_LOG_INFO("UserId[%s], IsLocalCamera[%s]", userId.c_str(), isLocalCamera ? "Yes" : "No");
    if (!m_pImpl) {
        YQ_LOG_WARN("obs Impl空指针");
        return;
    }
    if (userId.empty()) {
        YQ_LOG_WARN("UserID is empty...");
        return;
    }
    // The remote user id is used as a source name below, so an id matching a reserved source name
    // is turned away before any lookup.
    if (!isLocalCamera && YqCommonDef::IsReservedSourceName(userId)) {
        YQ_LOG_WARN("UserID names a fixed source, refused: %s", userId.c_str());
        return;
    }
    // The local camera is the shared camera source; a remote camera's source is named by its user
    // id.
    const std::string sourceName = isLocalCamera ? kCameraSource : userId;
    OBSSource filter = GetObsHelper()->GetFitlerFromSource("tessel_overlay", sourceName);
    if (!filter) {
        YQ_LOG_WARN("The Source '%s' Water Filter Source is not found.", sourceName.c_str());
        return;
    }
    YqTesselSet set(filter);
    if (isLocalCamera) {
        SetLocalState(set, userId, refreshName);
    } else {
        SetRemoteState(set, userId, refreshName);
    }
    YQ_LOG_INFO("end...");
}

bool YqObsLogic::GetDesktopOutputState() {
    YQ_LOG_INFO("start...");
    if (!m_pImpl) {
        YQ_LOG_WARN("obs Impl空指针");
        return false;
    }
    // Looked up by name on each call; answers false when no source of that name exists.
    OBSSource source = GetObsHelper()->GetSourceByName(kDesktopAudioSource);
    if (!source) {
        YQ_LOG_WARN("Desktop Source Is nullptr, Can't Get DesktopOutput State.");
        return false;
    }
    // Any type other than monitor-only, including no monitoring, counts as monitor-and-output.
    const bool both = obs_source_get_monitoring_type(source) != OBS_MONITORING_TYPE_MONITOR_ONLY;
    YQ_LOG_INFO("Get Desktop Source State [%s].", both ? "Monitor And Output" : "Monitor Only");
    return both;
}

void YqObsLogic::SetDesktopOutputState(bool monitorAndOutput) {
    YQ_LOG_INFO("Set Desktop Source State [%s], start...", monitorAndOutput ? "Monitor And Output" : "Monitor Only");
    if (!m_pImpl) {
        YQ_LOG_WARN("obs Impl空指针");
        return;
    }
    OBSSource source = GetObsHelper()->GetSourceByName(kDesktopAudioSource);
    if (!source) {
        YQ_LOG_WARN("Desktop Source Is nullptr, Can't Set DesktopOutput State.");
        return;
    }
    // Only these two types are ever set here; no-monitoring is never chosen.
    obs_source_set_monitoring_type(source, monitorAndOutput ? OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT
                                                            : OBS_MONITORING_TYPE_MONITOR_ONLY);
    YQ_LOG_INFO("end...");
}

int YqObsLogic::GetDesktopDeviceCount() {
    YQ_LOG_INFO("start...");
    if (!m_pImpl) {
        YQ_LOG_WARN("obs Impl空指针");
        return 0;
    }
    OBSSource source = GetObsHelper()->GetSourceByName(kDesktopAudioSource);
    if (!source) {
        YQ_LOG_WARN("Desktop Source Is nullptr, Can't Get Desktop Device Count.");
        return 0;
    }
    int count = 0;
    // obs_source_properties hands the caller a new properties object, which is destroyed right
    // after counting the items in the device_id list.
    obs_properties_t *props = obs_source_properties(source);
    if (props != nullptr) {
        obs_property_t *list = obs_properties_get(props, "device_id");
        count = list != nullptr ? int(obs_property_list_item_count(list)) : 0;
        obs_properties_destroy(props);
    }
    YQ_LOG_INFO("DesktopDeviceCount = %d, end...", count);
    return count;
}

void YqObsLogic::UpdateDesktopAudioDeviceId() {
    YQ_LOG_INFO("start...");
    if (!m_pImpl) {
        YQ_LOG_WARN("obs Impl空指针");
        return;
    }
    OBSSource source = GetObsHelper()->GetSourceByName(kDesktopAudioSource);
    if (!source) {
        YQ_LOG_WARN("Desktop Source Is nullptr, Can't Update Deskto Audio Default Device Id.");
        return;
    }
    // Picks the first listed device whose id is not default, skips entries with a missing id or
    // name, and writes that id and name into the settings; if none is found, the source stays as
    // it is.
    obs_properties_t *props = obs_source_properties(source);
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    if (props != nullptr && settings) {
        obs_property_t *list = obs_properties_get(props, "device_id");
        const size_t count = list != nullptr ? obs_property_list_item_count(list) : 0;
        for (size_t i = 0; i < count; ++i) {
            const char *id = obs_property_list_item_string(list, i);
            const char *name = obs_property_list_item_name(list, i);
            if (id == nullptr || name == nullptr) {
                // Logs 1 or 0 for each of the two strings to show which one was missing.
                YQ_LOG_ERROR("obs_property_list_item_name: pszStrID: %d, pszStrName: %d", id != nullptr ? 1 : 0,
                             name != nullptr ? 1 : 0);
                continue;
            }
            if (std::string(id) == "default") {
                continue;
            }
            obs_data_set_string(settings, "device_id", id);
            obs_data_set_string(settings, "audio_name", name);
            obs_source_update(source, settings);
            YQ_LOG_INFO("Update Desktop Audio Default Device Id : [%s][%s]", name, id);
            break;
        }
    }
    obs_properties_destroy(props);
    YQ_LOG_INFO("end...");
}
