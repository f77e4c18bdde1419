#pragma once

// A room entered on the real road (room information reply, RTC entry, IM
// login and group joins) with the connect-mic room of the backend, whose
// platform pushes reach the room's IM group, the connect-mic flow attached
// to the recording view, and short timers.

#include "RoomTestFixture.h"

#include "ScriptedTeacher.h"
#include "YqConfig.h"
#include "YqConnectMic.h"
#include "YqLiveRoomCache.h"
#include "YqNetworkManager.h"
#include "YqTextLookup.h"

#include <algorithm>
#include <memory>
#include <string>

namespace yqtest {

constexpr const char *kPlatform = "administrator";

class ConnectMicTest : public RoomTest {
protected:
    // The room of a test; set before SetUp runs.
    yqbackend::ConnectMicRoomDesc m_desc;

    void SetUp() override {
        RoomTest::SetUp();
        m_room = yqbackend::AddConnectMicRoutes(m_server, m_desc);
        m_room->SetPushSink([](const std::string &group, const std::string &sender, const std::string &message) {
            ImSdkControl::InjectMessage(group, sender, message);
        });
        YqConfig *config = YqConfig::GetInstance();
        config->SetString(YqConfig::YqCONFIG_APP, "Basic", "ImPlatformSenders", kPlatform);
        config->SetInt(YqConfig::YqCONFIG_APP, "Basic", "ConnectMicTickMs", 20);
        // The stage list is fetched for senders it misses at its own pace unless a test wants another.
        config->SetInt(YqConfig::YqCONFIG_APP, "Basic", "ImListFetchIntervalMs", 0);
        // The list timer stays out of the way unless a test wants it.
        config->SetInt(YqConfig::YqCONFIG_APP, "Basic", "OnlineListFirstMs", 3600000);
        config->SetInt(YqConfig::YqCONFIG_APP, "Basic", "OnlineListPeriodMs", 3600000);
        Cache *cache = Cache::GetInstance();
        const bool main = m_desc.strOwnUserId == m_desc.strMainTeacherId;
        cache->Set("YqRoomConfigCache.strUserId", m_desc.strOwnUserId);
        cache->Set("YqRequestParamCache.strUserId", m_desc.strOwnUserId);
        cache->Set("YqRoomConfigCache.strWxNickname", m_desc.strOwnName);
        cache->Set("YqRoomConfigCache.strWxAvatar", std::string("https://img.yq.localhost/wx/me.png"));
        cache->Set("YqRoomConfigCache.nUserType", 1);
        cache->Set("YqRoomConfigCache.strMainTeacherUserId", m_desc.strMainTeacherId);
        cache->Set("YqRoomConfigCache.nIsRoundTableOn", m_desc.bRoundTable ? 1 : 0);
        cache->Set("YqRoomConfigCache.bIsMainTeacher", main);
        cache->Set("YqRoomConfigCache.strRoomId", m_desc.strRoomId);
        cache->Set("YqRoomConfigCache.strGroupId", m_desc.strGroupId);
        cache->Set("YqRoomConfigCache.nPushState", 0);
        cache->Set("YqDeviceInfoCache.bCameraActive", true);
        cache->Set("YqDeviceInfoCache.bMicphoneActive", true);
        // The toasts carry the locale's texts.
        YqTextLookup::GetInstance()->Init();
        ImSdkControl::CreateGroup(m_desc.strGroupId);
        ImSdkControl::CreateGroup(m_desc.strRoomId);
        ASSERT_TRUE(EnterRoom());
        ConnectMic()->Attach(&m_view, Room());
        Room()->ModifyPermission(
            [&](YqPermission &p) {
                p.eRole = main ? 2 : 1;
                p.liveType = m_desc.bRoundTable ? 1 : 2;
                p.eMic = 1;
            },
            false);
        ASSERT_TRUE(YqNetworkManager::GetInstance()->GetConnectMicUserListSync());
        m_view.Clear();
    }

    void TearDown() override {
        ConnectMic()->Detach();
        YqConfig *config = YqConfig::GetInstance();
        config->SetString(YqConfig::YqCONFIG_APP, "Basic", "ImPlatformSenders", "");
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({});
        RoomTest::TearDown();
    }

    // The real road: room information reply, RTC entry, IM login and both groups joined.
    bool EnterRoom() {
        Room()->GetAdditionalLiveRoomInfoV3(0, "{}");
        const std::string own = m_desc.strOwnUserId;
        const auto member = [](const std::string &group, const std::string &id) {
            const std::vector<std::string> members = ImSdkControl::GroupMembers(group);
            return std::find(members.begin(), members.end(), id) != members.end();
        };
        const bool ok = PumpUntil(
            [&] {
                return RtcEngineControl::IsInRoom() && YqImLogic::GetInstance()->GetImLoginStatus() == 1 &&
                       member(m_desc.strRoomId, own) && member(m_desc.strGroupId, own);
            },
            20000);
        Room()->SetInitFlag(INIT_ROOM_RTC, true);
        Room()->SetInitFlag(INIT_ROOM_IM, true);
        return ok && Room()->GetRoomState() == ENTER_STATE_ENTERED;
    }

    static YqConnectMic *ConnectMic() { return YqConnectMic::GetInstance(); }

    // A stage message as a teacher client sends it, from sender, into the room group.
    static void InjectTeacherMsg(const std::string &sender, const std::string &desc, const std::string &teacherId,
                                 const std::string &targetId, json11::Json::object extra = {}) {
        extra["teacherId"] = teacherId;
        extra["teacherName"] = "name-" + teacherId;
        extra["teacherImg"] = "";
        extra["targetTeacherId"] = targetId;
        InjectCustom(sender, desc, json11::Json(extra).dump());
    }
    static void InjectCustom(const std::string &sender, const std::string &desc, const std::string &data,
                             const std::string &group = "3001") {
        const json11::Json element = json11::Json::object{{"elem_type", 3},
                                                          {"custom_elem_data", data},
                                                          {"custom_elem_desc", desc},
                                                          {"custom_elem_ext", "sync-operation"}};
        ImSdkControl::InjectMessage(
            group, sender,
            json11::Json(json11::Json::object{{"message_elem_array", json11::Json::array{element}}}).dump());
    }
    static void InjectText(const std::string &sender, const json11::Json &content,
                           const std::string &group = "@TGS#aroom1") {
        const json11::Json element = json11::Json::object{{"elem_type", 0}, {"text_elem_content", content.dump()}};
        ImSdkControl::InjectMessage(
            group, sender,
            json11::Json(json11::Json::object{{"message_elem_array", json11::Json::array{element}}}).dump());
    }
    // Waits until the view saw count IM messages in all.
    bool WaitHandled(size_t count) { return m_view.WaitFor("NotifyImMessage", count, 10000); }

    // The custom elements the IM stand-in's server accepted from this client: "desc data".
    static std::vector<json11::Json> SentElements() {
        std::vector<json11::Json> out;
        for (const auto &call : ImSdkControl::CallsOf("TIMMsgSendMessage")) {
            if (call.vecArgs.size() < 3) {
                continue;
            }
            std::string err;
            const json11::Json message = json11::Json::parse(call.vecArgs[2], err);
            for (const json11::Json &element : message["message_elem_array"].array_items()) {
                out.push_back(element);
            }
        }
        return out;
    }
    static std::vector<std::string> SentDescs() {
        std::vector<std::string> out;
        for (const json11::Json &element : SentElements()) {
            out.push_back(element["custom_elem_desc"].string_value());
        }
        return out;
    }

    std::shared_ptr<yqbackend::ConnectMicControl> m_room;
};

} // namespace yqtest
