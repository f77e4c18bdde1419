/*
 * Tests the singleton live-room cache through its public setters and getters. It covers the
 * connect-mic user map and the on-stage list built from it, the room record and its JSON form,
 * what a full clear resets and what it keeps, and access from several threads at once. Some room
 * values come from the key-value store singleton under the "YqRoomConfigCache." and "YqRoomCache."
 * prefixes, so every test first empties those keys and the cache in SetUp. Helpers build users
 * with fixed defaults, so each test changes only the fields it is about.
 */
#include "YqLiveRoomCache.h"

#include "Cache.h"

#include <json11.hpp>
#include <util/base.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds a user whose name comes from its id, with camera on and mic off by default. State, user
// type and role are fixed at 1, 0 and 1, which the online-count test shows is a combination that
// gets counted online.
YqConnectMicUser MakeUser(const std::string &id, int sort, int onStage, int camera = 1, int mic = 0) {
    YqConnectMicUser user;
    user.strUserId = id;
    user.strUserName = "name-" + id;
    user.nSort = sort;
    user.nOnStage = onStage;
    user.nCameraOn = camera;
    user.nMicOn = mic;
    user.nState = 1;
    user.nUserType = 0;
    user.nRoleType = 1;
    return user;
}

// Keys each user by its id, so a later user with the same id replaces an earlier one.
YqConnectMicUserMap MakeMap(const std::vector<YqConnectMicUser> &users) {
    YqConnectMicUserMap map;
    for (const auto &user : users) {
        map[user.strUserId] = user;
    }
    return map;
}

// Returns the stage-list ids in the order the cache holds them. It also checks that each entry's
// key matches the user id stored inside it.
std::vector<std::string> StageOrder() {
    std::vector<std::string> ids;
    for (const auto &entry : YqLiveRoomCache::GetInstance()->GetConnectingMicUserListCache()) {
        EXPECT_EQ(entry.first, entry.second.strUserId);
        ids.push_back(entry.first);
    }
    return ids;
}

// Each test starts from an empty cache and no room keys in the store.
class YqLiveRoomCacheTest : public ::testing::Test {
protected:
    // The store prefixes are emptied as well as the cache. The room record and union id are then
    // set explicitly, because the clear test shows that ClearAllRoomCache keeps some room fields
    // and the union id.
    void SetUp() override {
        Cache::GetInstance()->RemoveType("YqRoomConfigCache.");
        Cache::GetInstance()->RemoveType("YqRoomCache.");
        cache->ClearAllRoomCache();
        cache->SetRoomCache(YqRoomCache());
        cache->SaveLiveRoomUnionId("");
    }

    // The cache is a process-wide singleton, so without SetUp whatever one test leaves behind
    // would be seen by the next.
    YqLiveRoomCache *cache = YqLiveRoomCache::GetInstance();
};

} // namespace

// u3 has camera 0 and mic 1, so the last stage entry shows the int fields turned into flags. "off"
// has nOnStage 0, so it is in the full map of four but not in the stage list of three, which is
// ordered by nSort 1, 2, 3.
TEST_F(YqLiveRoomCacheTest, StageListFollowsSortAndMarksSelf) {
    Cache::GetInstance()->Set("YqRoomConfigCache.strUserId", std::string("u1"));
    const auto users =
        MakeMap({MakeUser("u3", 3, 1, 0, 1), MakeUser("u1", 1, 1), MakeUser("u2", 2, 1), MakeUser("off", 0, 0)});
    cache->SetConnectMicUserListCache(users);

    EXPECT_EQ(StageOrder(), (std::vector<std::string>{"u1", "u2", "u3"}));
    const auto list = cache->GetConnectingMicUserListCache();
    EXPECT_TRUE(list.front().second.bIsSelf);
    EXPECT_FALSE(list.back().second.bIsSelf);
    EXPECT_FALSE(list.back().second.bCameraOn);
    EXPECT_TRUE(list.back().second.bMicOn);
    EXPECT_EQ(cache->GetConnectMicUserListCache().size(), 4u);
    EXPECT_EQ(cache->GetOnStageUserCount(), 3);

    // An equal map changes nothing, not even the self flag of a changed id.
    Cache::GetInstance()->Set("YqRoomConfigCache.strUserId", std::string("u2"));
    cache->SetConnectMicUserListCache(users);
    EXPECT_TRUE(cache->GetConnectingMicUserListCache().front().second.bIsSelf);

    // One changed field rebuilds both.
    auto changed = users;
    // A sort of 0 puts u3 ahead of u1 (1) and u2 (2). The rebuild marks u2, the current self id,
    // which now lands third.
    changed["u3"].nSort = 0;
    cache->SetConnectMicUserListCache(changed);
    EXPECT_EQ(StageOrder(), (std::vector<std::string>{"u3", "u1", "u2"}));
    EXPECT_FALSE(cache->GetConnectingMicUserListCache().front().second.bIsSelf);
    EXPECT_TRUE(std::next(cache->GetConnectingMicUserListCache().begin(), 2)->second.bIsSelf);

    // An empty map empties both the full map and the stage list.
    cache->SetConnectMicUserListCache({});
    EXPECT_TRUE(cache->GetConnectingMicUserListCache().empty());
    EXPECT_TRUE(cache->GetConnectMicUserListCache().empty());
}

TEST_F(YqLiveRoomCacheTest, LookUpAndUpdateUsers) {
    std::vector<std::string> lines;
    log_handler_t oldHandler = nullptr;
    void *oldParam = nullptr;
    // The log handler is swapped for one that collects formatted lines into the vector, so the
    // miss on an unknown id can be checked in the log. The old handler is put back right after
    // that one call, before any assertion could leave the test early.
    base_get_log_handler(&oldHandler, &oldParam);
    base_set_log_handler(
        [](int, const char *format, va_list args, void *param) {
            // vsnprintf cuts off text longer than the buffer; the message checked here is short.
            char buf[1024];
            vsnprintf(buf, sizeof buf, format, args);
            static_cast<std::vector<std::string> *>(param)->push_back(buf);
        },
        &lines);
    EXPECT_EQ(cache->GetConnectMicUserFromList("nobody"), nullptr);
    base_set_log_handler(oldHandler, oldParam);
    ASSERT_FALSE(lines.empty());
    // Only the message tail is matched, so whatever prefix the line carries may vary.
    EXPECT_NE(lines.back().find("] ---> end uer info null..."), std::string::npos) << lines.back();

    cache->SetConnectMicUserListCache(MakeMap({MakeUser("a", 1, 1), MakeUser("b", 2, 0)}));
    // The later checks show this handle keeps its own values after an update and after a clear of
    // the cache.
    const auto snapshot = cache->GetConnectMicUserFromList("a");
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->strUserName, "name-a");

    YqConnectMicUser stranger = MakeUser("c", 3, 1);
    // Update only changes users already in the map; an unknown id returns false and is not added.
    EXPECT_FALSE(cache->UpdateConnectMicUser(stranger));
    EXPECT_EQ(cache->GetConnectMicUserListCache().count("c"), 0u);

    YqConnectMicUser renamed = *snapshot;
    renamed.strUserName = "renamed";
    renamed.nOnStage = 0;
    // The update replaces the stored user, its nOnStage of 0 included, yet "a" stays on stage
    // because only SetConnectMicUserListCache rebuilds that list.
    EXPECT_TRUE(cache->UpdateConnectMicUser(renamed));
    EXPECT_EQ(cache->GetConnectMicUserFromList("a")->strUserName, "renamed");
    EXPECT_EQ(StageOrder(), std::vector<std::string>{"a"}); // the stage list is not rebuilt
    EXPECT_EQ(snapshot->strUserName, "name-a");             // a snapshot never changes under its holder

    // After the clear the map no longer has "a", but the handle taken earlier still reads its id.
    cache->ClearAllRoomCache();
    EXPECT_EQ(snapshot->strUserId, "a");
    EXPECT_EQ(cache->GetConnectMicUserFromList("a"), nullptr);
}

// Only "t" counts as online: a role type of 2, a state of 0 or a user type of 1 each excludes a
// user. The on-stage count is 1 because only the student has nOnStage 1.
TEST_F(YqLiveRoomCacheTest, OnlineCountSkipsStudentsOfflineAndOtherUserTypes) {
    auto student = MakeUser("s", 1, 1);
    student.nRoleType = 2;
    auto offline = MakeUser("o", 2, 0);
    offline.nState = 0;
    auto other = MakeUser("x", 3, 0);
    other.nUserType = 1;
    cache->SetConnectMicUserListCache(MakeMap({student, offline, other, MakeUser("t", 4, 0)}));
    EXPECT_EQ(cache->GetOnlineUserCount(), 1);
    EXPECT_EQ(cache->GetOnStageUserCount(), 1);
}

// Pins the exact text for a default room. The keys come out in sorted order, with nested objects
// for the white board and the two background views. json11 writes a space after each colon and
// comma.
TEST_F(YqLiveRoomCacheTest, RoomJsonOfAFreshCache) {
    std::string json;
    cache->GetRoomCacheJson(json);
    EXPECT_EQ(
        json,
        R"({"alive_id": "", "alive_mode": 0, "app_id": "", "app_name": "", "app_version_type": 0, )"
        R"("background_image": {"current_background_type": 0, "current_background_value": ""}, )"
        R"("current_background": {"background_type": 0, "background_value": ""}, "group_id": "", )"
        R"("is_can_exceptional": 0, "is_heat_on": 0, "is_online_list": 0, "is_online_on": 0, "is_open_qus": 0, )"
        R"("is_open_vote": 0, "is_prize_on": 0, "is_red_packet_on": 0, "is_round_table_on": 0, )"
        R"("is_show_reward": 0, "is_show_view_count": 0, "is_sign_in_on": 0, "main_teacher_avatar": "", )"
        R"("main_teacher_name": "", "main_teacher_user_id": "", "push_state": 0, "room_id": "", "title": "", )"
        R"("trtc_pc_sdk_app_id": "", "trtc_pc_sign": "", "user_id": "", "user_title": "", "user_type": 0, )"
        R"("version_type_sub": 0, "view_count": 0, "white_board": {"push_state": 0, "task_id": "", "user_id": ""}, )"
        R"("wx_avatar": "", "wx_nickname": "", "zb_start_at": 0})");
    std::string err;
    // Parsing back proves the text is valid JSON; a failed parse would give an empty object and a
    // count of 0.
    EXPECT_EQ(json11::Json::parse(json, err).object_items().size(), 37u);
}

TEST_F(YqLiveRoomCacheTest, RoomJsonTakesRecordsAndStore) {
    Cache *store = Cache::GetInstance();
    // These store values reach the JSON even though the room record never carries them.
    store->Set("YqRoomConfigCache.strAppId", std::string("app1"));
    store->Set("YqRoomConfigCache.strAliveTitle", std::string("数学课"));
    store->Set("YqRoomConfigCache.nPushState", 2);
    store->Set("YqRoomCache.nViewCount", 15);

    YqRoomCache room = cache->GetRoomCache();
    room.stWhiteBoard.strUserId = "wb-user";
    room.stWhiteBoard.strTaskId = "task-9";
    room.stWhiteBoard.nPushState = 1;
    // The two calls check that a change confined to the nested white-board record is taken up, and
    // so is one to top-level fields only.
    cache->SetRoomCache(room); // only the white-board part differs
    room.nViewCount = 99;      // not reported: the count comes from the store
    room.nIsOpenQus = 1;
    room.strUserTitle = "讲师";
    room.strJumpUrl = "https://jump.localhost/";
    cache->SetRoomCache(room);
    // The record read back equals the one set, its nViewCount of 99 included, while the JSON
    // reports the store's 15.
    EXPECT_EQ(cache->GetRoomCache(), room);

    YqCurrentBackground background;
    background.strImage = "bg.png";
    background.strValue = "16777215";
    background.nType = 1;
    // The image goes to background_image, while the value and type go to current_background, as
    // the dumps below show.
    cache->SetBackgroundInfoCache(background);

    std::string json;
    cache->GetRoomCacheJson(json);
    std::string err;
    const json11::Json parsed = json11::Json::parse(json, err);
    EXPECT_EQ(parsed["white_board"].dump(), R"({"push_state": 1, "task_id": "task-9", "user_id": "wb-user"})");
    EXPECT_EQ(parsed["background_image"].dump(),
              R"({"current_background_type": 1, "current_background_value": "bg.png"})");
    EXPECT_EQ(parsed["current_background"].dump(), R"({"background_type": 1, "background_value": "16777215"})");
    EXPECT_EQ(parsed["app_id"].string_value(), "app1");
    EXPECT_EQ(parsed["title"].string_value(), "数学课");
    EXPECT_EQ(parsed["push_state"].int_value(), 2);
    EXPECT_EQ(parsed["view_count"].int_value(), 15);
    EXPECT_EQ(parsed["is_open_qus"].int_value(), 1);
    EXPECT_EQ(parsed["user_title"].string_value(), "讲师");
    // The jump URL is kept in the record but is never written to the JSON.
    EXPECT_TRUE(parsed["jumpUrl"].is_null());
}

// Every single field of the room record counts as a change: the stored
// record takes it (checked field by field, not through the comparison the
// cache itself uses).
TEST_F(YqLiveRoomCacheTest, SetRoomCacheNoticesAChangeToAnySingleField) {
    // Each entry names a field, sets it to a non-default value and checks for that value. The
    // macro turns the field path into the name used in failure messages.
    struct FieldChange {
        const char *name;
        void (*change)(YqRoomCache &);
        bool (*holds)(const YqRoomCache &);
    };
    // clang-format off
#define YQ_ROOM_FIELD(field, value) \
    FieldChange{#field, [](YqRoomCache &r) { r.field = value; }, [](const YqRoomCache &r) { return r.field == value; }}
    // clang-format on
    const FieldChange changes[] = {
        YQ_ROOM_FIELD(stWhiteBoard.strUserId, "wb"),
        YQ_ROOM_FIELD(stWhiteBoard.strTaskId, "task"),
        YQ_ROOM_FIELD(stWhiteBoard.nPushState, 1),
        YQ_ROOM_FIELD(strUserTitle, "title"),
        YQ_ROOM_FIELD(strJumpUrl, "https://jump.localhost/"),
        YQ_ROOM_FIELD(strSpare1, "s1"),
        YQ_ROOM_FIELD(strSpare2, "s2"),
        YQ_ROOM_FIELD(strSpare3, "s3"),
        YQ_ROOM_FIELD(strSpare4, "s4"),
        YQ_ROOM_FIELD(bSpare1, true),
        YQ_ROOM_FIELD(bSpare2, true),
        YQ_ROOM_FIELD(nViewCount, 1),
        YQ_ROOM_FIELD(nAppVersionType, 1),
        YQ_ROOM_FIELD(nVersionTypeSub, 1),
        YQ_ROOM_FIELD(nIsCanExceptional, 1),
        YQ_ROOM_FIELD(nIsShowViewCount, 1),
        YQ_ROOM_FIELD(nIsShowReward, 1),
        YQ_ROOM_FIELD(nIsOnlineOn, 1),
        YQ_ROOM_FIELD(nIsOnlineList, 1),
        YQ_ROOM_FIELD(nIsPrizeOn, 1),
        YQ_ROOM_FIELD(nIsSignInOn, 1),
        YQ_ROOM_FIELD(nIsRedPacketOn, 1),
        YQ_ROOM_FIELD(nIsOpenVote, 1),
        YQ_ROOM_FIELD(nIsOpenQus, 1),
        YQ_ROOM_FIELD(nZbStartAt, 1),
        YQ_ROOM_FIELD(nLivePushTimeLimitMinutes, 1),
        YQ_ROOM_FIELD(nFirstActualStartTime, 1),
    };
#undef YQ_ROOM_FIELD
    // Each round first resets to a default record, so only one field differs from what is stored.
    // If the change check skipped that field, the default would remain and the check would fail.
    for (const FieldChange &c : changes) {
        cache->SetRoomCache(YqRoomCache());
        YqRoomCache room;
        c.change(room);
        cache->SetRoomCache(room);
        EXPECT_TRUE(c.holds(cache->GetRoomCache())) << c.name;
    }
}

// Fields are set to non-defaults here so the clear can be seen resetting some and keeping others.
TEST_F(YqLiveRoomCacheTest, ClearResetsTheRoomButKeepsWhatOutlivesIt) {
    YqRoomCache room;
    room.stWhiteBoard.strUserId = "wb";
    room.nVersionTypeSub = 4;
    room.strSpare1 = "spare";
    room.nIsPrizeOn = 1;
    room.nFirstActualStartTime = 1700000000;
    room.strJumpUrl = "https://jump.localhost/";
    cache->SetRoomCache(room);

    YqCustomMixStreamCache mix;
    mix.nPipState = 1;
    mix.nLayoutType = 6;
    // The item is brace-initialised from an id and seven numbers, in member order.
    mix.vecItems.push_back({"u1", 1, 2, 3, 4, 5, 6, 7});
    mix.strSharedUserId = "u1";
    cache->SetCustomMixStreamCache(mix);
    EXPECT_EQ(cache->GetCustomMixStreamCacheConst().vecItems, mix.vecItems);

    YqShareLivingRoomCache share{"s", "l", "p", "sp", 1};
    cache->SetShareLivingRoomCache(share);
    EXPECT_EQ(cache->GetShareLivingRoomCacheConst(), share);
    cache->SetInviteTeacherCache({"invite", "wx"});
    YqInteractiveToolCache tools;
    tools.mapToolGroups[YqToolGroup{1, true, "g", "G"}][0].strToolTag = "IN_TRAY";
    cache->SetInteractiveToolCache(tools);
    cache->SaveLiveRoomUnionId("union-1");
    cache->SaveConnectMicUserListJson("[1]");
    cache->SetPersonalReadyEndState(true);
    cache->SetConnectMicUserListCache(MakeMap({MakeUser("a", 1, 1)}));

    cache->ClearAllRoomCache();

    // After the clear the mix-stream record has pip state -1, layout 8 and both scenes at 9, with
    // no items and no shared user.
    const YqCustomMixStreamCache cleared = cache->GetCustomMixStreamCacheConst();
    EXPECT_EQ(cleared.nPipState, -1);
    EXPECT_EQ(cleared.nLayoutType, 8);
    EXPECT_EQ(cleared.nOperatingScene, 9);
    EXPECT_EQ(cleared.nMcuMixScene, 9);
    EXPECT_TRUE(cleared.vecItems.empty());
    EXPECT_EQ(cleared.strSharedUserId, "");

    // Of the room fields set above, only the white-board user, nVersionTypeSub and strSpare1
    // survive. nIsPrizeOn, nFirstActualStartTime and strJumpUrl go back to defaults.
    YqRoomCache expected;
    expected.stWhiteBoard.strUserId = "wb";
    expected.nVersionTypeSub = 4;
    expected.strSpare1 = "spare";
    EXPECT_EQ(cache->GetRoomCache(), expected);
    EXPECT_EQ(cache->GetShareLivingRoomCacheConst(), YqShareLivingRoomCache());
    EXPECT_EQ(cache->GetBackgroundInfoCache(), YqCurrentBackground());
    EXPECT_EQ(cache->GetInviteTeacherCache().strInviteUrl, "");
    EXPECT_TRUE(cache->GetInteractiveToolCache().mapToolGroups.empty());
    EXPECT_TRUE(cache->GetConnectMicUserListCache().empty());
    EXPECT_TRUE(cache->GetConnectingMicUserListCache().empty());
    // The union id, the saved user-list JSON and the ready-end state all outlive the clear.
    EXPECT_EQ(cache->GetLiveRoomUnionId(), "union-1");
    std::string listJson;
    cache->GetConnectMicUserListJson(listJson);
    EXPECT_EQ(listJson, "[1]");
    EXPECT_TRUE(cache->GetPersonalReadyEndState());
}

// Writers on business-queue threads and readers elsewhere at the same time;
// under ThreadSanitizer this must be clean, and no reader may see a stage
// list out of order.
TEST_F(YqLiveRoomCacheTest, ConcurrentReadersAndWriters) {
    // The first thread runs 2000 rounds and then raises stop. The other threads loop until then,
    // so the writer alone sets the length of the run.
    std::atomic<bool> stop{false};
    std::atomic<int> badOrder{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
            cache->SetConnectMicUserListCache(
                MakeMap({MakeUser("a", i % 3, 1), MakeUser("b", 3 + i % 2, 1), MakeUser("c", 5, i % 2)}));
            YqRoomCache room;
            room.nIsOnlineOn = i;
            cache->SetRoomCache(room);
            cache->SetBackgroundInfoCache({std::to_string(i), "img", i % 3});
            if (i % 50 == 0) {
                // Every fiftieth round also clears everything, so readers can see an empty list as
                // well.
                cache->ClearAllRoomCache();
            }
        }
        stop = true;
    });
    threads.emplace_back([&] {
        while (!stop) {
            // This writer keeps setting a's sort to 0 while the lists are replaced. Updates leave
            // the stage list alone, so its order stays a, b, c.
            cache->UpdateConnectMicUser(MakeUser("a", 0, 1, 0, 0));
            cache->SaveConnectMicUserListJson("[]");
            cache->SetCustomMixStreamCache(YqCustomMixStreamCache());
        }
    });
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                std::string json;
                cache->GetRoomCacheJson(json);
                const auto user = cache->GetConnectMicUserFromList("a");
                // A handle for "a" carrying some other id would mean a read mixed between writes.
                if (user != nullptr && user->strUserId != "a") {
                    ++badOrder;
                }
                // a sorts before b before c in every map the writer stores.
                std::string order;
                for (const auto &entry : cache->GetConnectingMicUserListCache()) {
                    order += entry.first;
                }
                if (order != "" && order != "ab" && order != "abc") {
                    ++badOrder;
                }
                // The results are dropped; these calls are there to race the writers.
                cache->GetOnlineUserCount();
                cache->GetCustomMixStreamCacheConst();
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(badOrder, 0);
}
