/*
 * Exercises the custom mix-stream template calls of YqBackend and YqNetworkManager against the
 * fixture's local server. Each test checks the exact JSON a call sends and what the call does with
 * each kind of answer. The fixture installs the template routes and a room id. Each test then
 * drives a call and inspects the request bodies recorded by m_server or the values left in
 * YqLiveRoomCache. YqBackend calls return a bool at once, while YqNetworkManager reports through
 * Qt signals that arrive only while the event loop is pumped.
 */
#include "ApiTest.h"
#include "LogCapture.h"
#include "YqLiveRoomCache.h"
#include "YqTemplateRoutes.h"

#include <functional>

using yqbackend::BackendResponse;

namespace {

// Gateway paths shared by several tests; they are passed through Gateway() before being used as
// server keys.
constexpr const char *kGetPath = "_live_client/v2/get_current_custom_template";
constexpr const char *kUpdatePath = "_live_client/v2/update_custom_template";
constexpr const char *kSortPath = "_live_client/update_sort";

class TemplateApi : public yqtest::ApiTest {
protected:
    // Bodies built from Identity() carry alive_id l_sync_alive and app-sync, while those sent by
    // YqNetworkManager carry l_test_alive and app-test, as the expected bodies below show.
    TemplateApi() : ApiTest(yqtest::ApiIdentity::Stage()) {}

    void SetUp() override {
        ApiTest::SetUp();
        // Routes are added after the base SetUp so they land on the server it prepares; the room
        // id stored next is what YqNetworkManager::UpdateSort sends as wy_roomid.
        yqbackend::AddTemplateRoutes(m_server);
        Cache::GetInstance()->Set("YqRoomConfigCache.strRoomId", std::string("room-1001"));
    }

    // A full record with two items and a shared user, used both as an update payload and as the
    // value the cache is reset to before each read case.
    static YqCustomMixStreamCache TwoTeachers() {
        YqCustomMixStreamCache mix;
        mix.nLayoutType = 3;
        mix.nMcuMixScene = 2;
        mix.nOperatingScene = 1;
        mix.nPipState = 1;
        mix.strSharedUserId = "u-teacher-2";
        // Item fields in order are user id, x, y, width, height, z_order, append_stream_type and
        // render_mode, matching the first test's body (z_order 1, append_stream_type 0,
        // render_mode 1 here).
        YqBackendModel::_MixStreamItemInfo main{"u-main-teacher", 0, 0, 960, 540, 1, 0, 1};
        YqBackendModel::_MixStreamItemInfo second{"u-teacher-2", 960, 0, 960, 540, 2, 1, 0};
        mix.vecItems = {main, second};
        return mix;
    }

    // Compares the six members the template carries; why names the case in failure output.
    static void ExpectSame(const YqCustomMixStreamCache &a, const YqCustomMixStreamCache &b, const std::string &why) {
        EXPECT_EQ(a.nPipState, b.nPipState) << why;
        EXPECT_EQ(a.nLayoutType, b.nLayoutType) << why;
        EXPECT_EQ(a.nOperatingScene, b.nOperatingScene) << why;
        EXPECT_EQ(a.nMcuMixScene, b.nMcuMixScene) << why;
        EXPECT_EQ(a.strSharedUserId, b.strSharedUserId) << why;
        EXPECT_EQ(a.vecItems, b.vecItems) << why;
    }
};

TEST_F(TemplateApi, RecordBodiesFollowTheRecordAndItsOptionalMembers) {
    YqBackend *backend = YqBackend::GetInstance();
    YqCustomMixStreamCache mix = TwoTeachers();
    // A pip state of -1 leaves pip_state out of the body, while 0 below keeps it; keys go out
    // sorted, with ": " and ", " separators.
    mix.nPipState = -1;
    ASSERT_TRUE(backend->UpdateCustomTemplateV2(Identity(), mix));
    EXPECT_EQ(
        LastBody(kUpdatePath, 1),
        R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "custom_layout_arr": [{"append_stream_type": 0, "image_height": 540, "image_width": 960, "location_x": 0, "location_y": 0, "render_mode": 1, "user_id": "u-main-teacher", "z_order": 1}, {"append_stream_type": 1, "image_height": 540, "image_width": 960, "location_x": 960, "location_y": 0, "render_mode": 0, "user_id": "u-teacher-2", "z_order": 2}], "is_need_notified_others": true, "layout_type": 3, "mcu_mix_scene": 2, "operating_scene": 1, "shared_user_id": "u-teacher-2"})");
    // A default-constructed record sends layout_type 8, mcu_mix_scene 9, operating_scene 9 and an
    // empty custom_layout_arr, so these are the record's defaults.
    YqCustomMixStreamCache empty;
    empty.nPipState = 0;
    ASSERT_TRUE(backend->UpdateCustomTemplateV2(Identity(), empty));
    EXPECT_EQ(
        LastBody(kUpdatePath, 2),
        R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "custom_layout_arr": [], "is_need_notified_others": true, "layout_type": 8, "mcu_mix_scene": 9, "operating_scene": 9, "pip_state": 0, "shared_user_id": ""})");

    // The text form re-serialises; a text that is not JSON goes out empty.
    LogCapture log;
    // The string overload re-serialises the text with sorted keys and still sends it, but returns
    // false here; request number 3 follows the two record updates above.
    EXPECT_FALSE(backend->UpdateCustomTemplateV2(std::string(R"({"b":1,"a":2})"))); // no layout: refused
    EXPECT_EQ(LastBody(kUpdatePath, 3), R"({"a": 2, "b": 1})");
    // Text that does not parse is still POSTed with an empty body, and the call fails.
    EXPECT_FALSE(backend->UpdateCustomTemplateV2(std::string("{not json")));
    EXPECT_EQ(LastBody(kUpdatePath, 4), "");
    EXPECT_EQ(m_server.RequestsFor(Gateway(kUpdatePath)).back().strMethod, "POST");
    EXPECT_TRUE(backend->UpdateCustomTemplateV2(std::string(R"({"custom_layout_arr": []})")));
    // The log is captured only from here on, so it sees just the three text-form calls: two
    // failures and one success.
    EXPECT_EQ(log.Count("更新自定义混流模板启动："), 3u);
    EXPECT_EQ(log.Count("更新自定义混流模板结束(状态：false)"), 2u);
    EXPECT_EQ(log.Count("更新自定义混流模板结束(状态：true)"), 1u);
}

TEST_F(TemplateApi, OtherBodiesCarryTheirKeysAndTypes) {
    YqBackend *backend = YqBackend::GetInstance();
    YqNetworkManager *manager = YqNetworkManager::GetInstance();
    YqBackendModel::YqUpdateTemplateParam plain;
    plain.strUserId = "u-main-teacher";
    plain.strAppendStream = "screen";
    plain.strAppendStreamId = "s-1";
    plain.nIsRoundTable = 1;
    plain.nCameraX = 1;
    plain.nCameraY = 2;
    plain.nCameraWidth = 3;
    plain.nCameraHeight = 4;
    plain.nAppendStreamX = 5;
    plain.nAppendStreamY = 6;
    plain.nAppendStreamWidth = 7;
    plain.nAppendStreamHeight = 8;
    plain.nBackgroundColor = 16777215;
    const std::vector<std::string> ids = {"u-teacher-2", "u-main-teacher"};
    struct Case {
        const char *path;
        std::function<void()> call;
        const char *body;
    };
    // Manager calls send their raw text unchanged, spacing included, unlike the backend string
    // overload; manager UpdateSort sends the cached room id, and its two trailing strings never
    // appear in the body.
    const std::vector<Case> cases = {
        {"_live_client/v2/update_template", [&] { backend->UpdateTemplateV2(plain); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "append_stream": "screen", "append_stream_height": 8, "append_stream_id": "s-1", "append_stream_width": 7, "append_stream_x": 5, "append_stream_y": 6, "background_color": 16777215, "camera_height": 4, "camera_width": 3, "camera_x": 1, "camera_y": 2, "is_round_table": 1, "user_id": "u-main-teacher"})"},
        {"_live_client/v2/update_template", [&] { manager->UpdateTemplateV2("{\"raw\":true}"); }, "{\"raw\":true}"},
        {kGetPath, [&] { backend->GetCurrentCustomTemplateV2(Identity()); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync"})"},
        {kGetPath, [&] { manager->GetCurrentCustomTemplateV2(false, false); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test"})"},
        {kUpdatePath, [&] { manager->UpdateCustomTemplateV2("{ \"as\" : \"given\" }", "u", "s", 1, 2, 3); },
         "{ \"as\" : \"given\" }"},
        {"_live_client/v2/use_custom_template", [&] { backend->UseCustomTemplateV2(Identity()); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync"})"},
        {"_live_client/v2/get_custom_material_state", [&] { backend->GetCustomMaterialStateV2(Identity()); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync"})"},
        {"_live_client/v2/update_custom_material_state",
         [&] { backend->UpdateCustomMaterialStateV2(Identity(), "u-teacher-2", false); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "state": false, "user_id": "u-teacher-2"})"},
        {kSortPath, [&] { manager->UpdateSort({}, "a", "b"); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "user_ids": [], "wy_roomid": "room-1001"})"},
        {kSortPath, [&] { manager->UpdateSort(ids, "a", "b"); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test", "user_ids": ["u-teacher-2", "u-main-teacher"], "wy_roomid": "room-1001"})"},
        {kSortPath,
         [&] {
             // The backend overload takes a room id, a second string absent from the body, an id
             // pointer and a count; this room id replaces the cached one.
             backend->UpdateSort(Identity(), {"room-7", "", ids.data(), 2});
         },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "user_ids": ["u-teacher-2", "u-main-teacher"], "wy_roomid": "room-7"})"},
        {kSortPath,
         [&] {
             // A null pointer with a count of zero is accepted and sends an empty user_ids array.
             backend->UpdateSort(Identity(), {"room-7", "", nullptr, 0});
         },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "user_ids": [], "wy_roomid": "room-7"})"},
    };
    for (const Case &c : cases) {
        const size_t before = m_server.CountFor(Gateway(c.path));
        c.call();
        // LastBody takes a 1-based request number, so before + 1 is the request this call made;
        // streaming the path names the failing case.
        EXPECT_EQ(LastBody(c.path, before + 1), c.body) << c.path;
    }
}

TEST_F(TemplateApi, BadArgumentsSendNothing) {
    YqBackend *backend = YqBackend::GetInstance();
    LogCapture log;
    // A null id pointer with a non-zero count, or a negative count, is refused before any request
    // is sent, as is the null user id below.
    EXPECT_FALSE(backend->UpdateSort(Identity(), {"room-7", "", nullptr, 2}));
    EXPECT_FALSE(backend->UpdateSort(Identity(), {"room-7", "", nullptr, -1}));
    EXPECT_FALSE(backend->UpdateCustomMaterialStateV2(Identity(), nullptr, true));
    // Zero counts show no request reached either path, yet each refused call still logs its end
    // line with a false state.
    EXPECT_EQ(m_server.CountFor(Gateway(kSortPath)), 0u);
    EXPECT_EQ(m_server.CountFor(Gateway("_live_client/v2/update_custom_material_state")), 0u);
    EXPECT_EQ(log.Count("修改摄像头排序结束(状态：false)"), 2u);
    EXPECT_EQ(log.Count("设置素材状态结束(状态：false)"), 1u);
}

TEST_F(TemplateApi, CurrentTemplateIsReadMemberByMemberIntoTheLiveRoomCache) {
    YqLiveRoomCache *cache = YqLiveRoomCache::GetInstance();
    YqCustomMixStreamCache fresh;
    YqCustomMixStreamCache three;
    three.nLayoutType = 3;
    three.vecItems = {YqBackendModel::_MixStreamItemInfo{"u1", 0, 0, 0, 0, 2, 0, 0}};
    YqCustomMixStreamCache typed;
    typed.nPipState = 0;
    typed.nLayoutType = 1;
    typed.nMcuMixScene = 4;
    typed.nOperatingScene = 5;
    typed.strSharedUserId = "s";
    typed.vecItems = {YqBackendModel::_MixStreamItemInfo{"", 1, 2, 3, 4, 0, 0, 7}};
    struct Case {
        const char *answer;
        bool ok;
        const YqCustomMixStreamCache *stored; // nullptr: the cache is unchanged
    };
    // Members that are absent or of the wrong type take the record's defaults rather than the
    // earlier cache values. Array elements that are not objects are skipped, and a layout_type of
    // 1.9 is stored as 1. Non-object data returns true but leaves the cache alone, while a
    // non-zero code or null data returns false.
    const std::vector<Case> cases = {
        {R"({"code": 0, "data": {"layout_type": 3, "custom_layout_arr": [{"user_id": "u1", "z_order": 2}, 5]}})", true,
         &three},
        {R"({"code": 0, "data": {"layout_type": "3"}})", true, &fresh},
        {R"({"code": 0, "data": {"pip_state": 0, "layout_type": 1.9, "mcu_mix_scene": 4, "operating_scene": 5, "shared_user_id": "s", "custom_layout_arr": [{"user_id": 9, "location_x": 1, "location_y": 2, "image_width": 3, "image_height": 4, "z_order": "9", "render_mode": 7}]}})",
         true, &typed},
        {R"({"code": 0, "data": {"custom_layout_arr": {"user_id": "u1"}}})", true, &fresh},
        {R"({"code": 0, "data": 1})", true, nullptr},
        {R"({"code": 7})", false, nullptr},
        {R"({"code": 0, "data": null})", false, nullptr},
    };
    for (const Case &c : cases) {
        // Resetting to TwoTeachers before each case lets an unchanged cache be told apart from one
        // overwritten with defaults.
        cache->SetCustomMixStreamCache(TwoTeachers());
        m_server.Answer(Gateway(kGetPath), BackendResponse::Json(c.answer));
        EXPECT_EQ(YqBackend::GetInstance()->GetCurrentCustomTemplateV2(Identity()), c.ok) << c.answer;
        // A null stored pointer means the cache must still hold TwoTeachers.
        ExpectSame(cache->GetCustomMixStreamCacheConst(), c.stored != nullptr ? *c.stored : TwoTeachers(), c.answer);
    }
}

// An update through one client is what the next read of the other brings back.
TEST_F(TemplateApi, UpdatedTemplateIsReadBack) {
    // The signal arrives asynchronously, so got only fills while PumpUntil runs the event loop.
    std::vector<std::pair<int, std::string>> got;
    QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigGetCurrentCustomTemplateV2, m_context.get(),
                     [&got](int ret, const std::string &data, bool, bool) { got.emplace_back(ret, data); });
    YqNetworkManager::GetInstance()->GetCurrentCustomTemplateV2(false, false);
    ASSERT_TRUE(yqtest::PumpUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].first, 0);
    // The fixture's initial template holds one 1920x1080 item with pip_state 0.
    EXPECT_EQ(
        got[0].second,
        R"({"custom_layout_arr": [{"append_stream_type": 0, "image_height": 1080, "image_width": 1920, "location_x": 0, "location_y": 0, "render_mode": 0, "user_id": "u-main-teacher", "z_order": 1}], "layout_type": 8, "mcu_mix_scene": 9, "operating_scene": 9, "pip_state": 0, "shared_user_id": ""})");

    ASSERT_TRUE(YqBackend::GetInstance()->UpdateCustomTemplateV2(Identity(), TwoTeachers()));
    // Clearing the cache first makes the read, not leftover cache state, the source of the
    // compared values.
    YqLiveRoomCache::GetInstance()->ClearAllRoomCache();
    ASSERT_TRUE(YqBackend::GetInstance()->GetCurrentCustomTemplateV2(Identity()));
    ExpectSame(YqLiveRoomCache::GetInstance()->GetCustomMixStreamCacheConst(), TwoTeachers(), "read back");

    // Without a picture-in-picture state the template has none.
    YqCustomMixStreamCache noPip = TwoTeachers();
    // With a pip state of -1, the update omits pip_state, and the read-back record still matches
    // noPip, so an absent pip_state is read as -1.
    noPip.nPipState = -1;
    ASSERT_TRUE(YqBackend::GetInstance()->UpdateCustomTemplateV2(Identity(), noPip));
    ASSERT_TRUE(YqBackend::GetInstance()->GetCurrentCustomTemplateV2(Identity()));
    ExpectSame(YqLiveRoomCache::GetInstance()->GetCustomMixStreamCacheConst(), noPip, "no pip");
}

TEST_F(TemplateApi, SignalsEchoTheirValuesWithTheEnvelopeCode) {
    YqNetworkManager *manager = YqNetworkManager::GetInstance();
    std::vector<std::string> got;
    // Each handler folds its signal's arguments into one line, so a case is judged by a single
    // string; bools print as 1 or 0 through std::to_string.
    auto note = [&got](const std::string &line) { got.push_back(line); };
    QObject::connect(manager, &YqNetworkManager::sigUpdateTemplateV2, m_context.get(),
                     [note](int ret) { note("plain " + std::to_string(ret)); });
    QObject::connect(manager, &YqNetworkManager::sigGetCurrentCustomTemplateV2, m_context.get(),
                     [note](int ret, const std::string &data, bool operate, bool check) {
                         note("get " + std::to_string(ret) + " " + data + " " + std::to_string(operate) +
                              std::to_string(check));
                     });
    QObject::connect(manager, &YqNetworkManager::sigUpdateCustomTemplateV2, m_context.get(),
                     [note](int ret, const std::string &body, const std::string &user, const std::string &shared,
                            int pip, int operate, int current) {
                         note("custom " + std::to_string(ret) + " " + body + " " + user + " " + shared + " " +
                              std::to_string(pip) + std::to_string(operate) + std::to_string(current));
                     });
    QObject::connect(manager, &YqNetworkManager::sigUpdateSort, m_context.get(),
                     [note](int ret, const std::string &src, const std::string &dest) {
                         note("sort " + std::to_string(ret) + " " + src + " " + dest);
                     });
    struct Case {
        const char *path; // answer override, or nullptr for the fixture
        BackendResponse answer;
        std::function<void()> call;
        const char *expected;
    };
    const BackendResponse none;
    BackendResponse closed;
    // closed makes the server drop the connection without answering, which the get signal reports
    // as code 1 with empty data.
    closed.bCloseWithoutAnswer = true;
    // Codes seen here are 0 on success, 30 for the texts "[]" and "broken", 31 when code 0 comes
    // without data, and 10 for an HTML body with status 503. The trailing digits echo the
    // arguments passed in, e.g. "-123" is pip -1, operate 2, current 3.
    const std::vector<Case> cases = {
        {nullptr, none, [&] { manager->UpdateTemplateV2("{}"); }, "plain 0"},
        {nullptr, none, [&] { manager->UpdateTemplateV2("[]"); }, "plain 30"},
        {kGetPath, BackendResponse::Json(R"({"code": 0, "data": {"layout_type": 1}})"),
         [&] { manager->GetCurrentCustomTemplateV2(true, false); }, "get 0 {\"layout_type\": 1} 10"},
        {kGetPath, closed, [&] { manager->GetCurrentCustomTemplateV2(true, false); }, "get 1  10"},
        {kGetPath, BackendResponse::Json(R"({"code": 0})"), [&] { manager->GetCurrentCustomTemplateV2(false, true); },
         "get 31  01"},
        {nullptr, none, [&] { manager->UpdateCustomTemplateV2(R"({"custom_layout_arr": []})", "u", "s", -1, 2, 3); },
         "custom 0 {\"custom_layout_arr\": []} u s -123"},
        {nullptr, none, [&] { manager->UpdateCustomTemplateV2("broken", "u", "", 1, 0, 9); },
         "custom 30 broken u  109"},
        {nullptr, none,
         [&] {
             manager->UpdateSort({"a", "b"}, "a", "b");
         },
         "sort 0 a b"},
        {kSortPath, BackendResponse::Text("<html>x</html>", 503), [&] { manager->UpdateSort({}, "b", "a"); },
         "sort 10 b a"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Only cases with a path replace the fixture's answer for that path.
        if (cases[i].path != nullptr) {
            m_server.Answer(Gateway(cases[i].path), cases[i].answer);
        }
        cases[i].call();
        // Each case emits exactly one signal, so the wait is for line number i + 1.
        ASSERT_TRUE(yqtest::PumpUntil([&] { return got.size() == i + 1; })) << cases[i].expected;
        EXPECT_EQ(got.back(), cases[i].expected);
        // Re-adding the fixture routes restores the normal answer, so later cases are not served
        // the override.
        if (cases[i].path != nullptr) {
            yqbackend::AddTemplateRoutes(m_server);
        }
    }
    // Pumping a while longer and recounting shows that no call emitted a second signal.
    yqtest::PumpFor(50);
    EXPECT_EQ(got.size(), cases.size());
}

TEST_F(TemplateApi, MaterialStateAndUseAreAcceptedByTheFixture) {
    YqBackend *backend = YqBackend::GetInstance();
    LogCapture log;
    EXPECT_TRUE(backend->UpdateCustomMaterialStateV2(Identity(), "u-teacher-2", true));
    EXPECT_TRUE(backend->GetCustomMaterialStateV2(Identity()));
    EXPECT_TRUE(backend->UseCustomTemplateV2(Identity()));
    EXPECT_TRUE(log.Contains("设置素材状态启动："));
    EXPECT_TRUE(log.Contains("获取素材状态结束(状态：true)"));
    EXPECT_TRUE(log.Contains("使用自定义模式直播结束(状态：true)"));
    // Replacing the use route's answer with code 1 makes the same call fail and log its end line
    // with a false state.
    m_server.Answer(Gateway("_live_client/v2/use_custom_template"), BackendResponse::Json(R"({"code": 1})"));
    EXPECT_FALSE(backend->UseCustomTemplateV2(Identity()));
    EXPECT_TRUE(log.Contains("使用自定义模式直播结束(状态：false)"));
}

} // namespace
