/*
 * Exercises the background, courseware and whiteboard endpoints of the backend clients against the
 * local test server. The fixture builds on ApiTest with the stage identity and adds the material
 * routes in SetUp. Each test either answers one gateway path with a canned response or relies on
 * the fixture room. It then calls the synchronous YqBackend or the signal-based YqNetworkManager
 * and checks the result, the request body and query, the log lines, and the background stored in
 * the YqLiveRoomCache singleton. That cache is shared by every case and test, so cases reset it
 * before each call.
 */
#include "ApiTest.h"
#include "LogCapture.h"
#include "YqLiveRoomCache.h"
#include "YqMaterialRoutes.h"

#include <functional>

using yqbackend::BackendResponse;

namespace {

// Relative path: each use goes through Gateway() before it is answered or counted, and the
// synchronous and asynchronous background reads both hit it.
constexpr const char *kInfoPath = "_live_client/background_info";

class MaterialsApi : public yqtest::ApiTest {
protected:
    // The stage identity is what Identity() later hands to every YqBackend call in these tests.
    MaterialsApi() : ApiTest(yqtest::ApiIdentity::Stage()) {}

    void SetUp() override {
        ApiTest::SetUp();
        // Installs the routes behind the fixture room that MaterialChangesShowInTheNextRead reads
        // and changes; other tests override single paths with m_server.Answer.
        yqbackend::AddMaterialRoutes(m_server);
    }

    // Argument order is value, image, type, the same order the brace-initialised expectations
    // elsewhere use, such as {"16777215", "", 2}.
    static YqCurrentBackground Background(const std::string &value, const std::string &image, int type) {
        YqCurrentBackground background;
        background.strValue = value;
        background.strImage = image;
        background.nType = type;
        return background;
    }

    // Returns the background now stored in the singleton so a case can compare it with an expected
    // value using ==.
    static YqCurrentBackground Current() { return YqLiveRoomCache::GetInstance()->GetBackgroundInfoCache(); }
};

// Traced from the table: the type becomes 2 when the colour state is 2, else 1 when the image
// state is 2, else 0. A state of 2.7 counts as 2, while "2" as text does not. A background_value
// that is not text is stored as "". The image text is stored even at state 1. A data member that
// is empty, not an object, or has neither member as an object makes the read fail and leaves the
// cache alone.
TEST_F(MaterialsApi, BackgroundAnswersFollowTheInUseRules) {
    // Seeded before every case so a failed read shows up as this value still being stored.
    const YqCurrentBackground previous = Background("1", "previous.png", 1);
    struct Case {
        const char *data;
        bool ok;
        YqCurrentBackground stored;
    };
    const std::vector<Case> cases = {
        {R"({"background_image": {"state": 2, "background_value": "img"}, "background_color": {"state": 2, "background_value": "255"}})",
         true, Background("255", "img", 2)},
        {R"({"background_image": {"state": 2, "background_value": "img"}, "background_color": {"state": 1}})", true,
         Background("", "img", 1)},
        {R"({"background_color": {"state": "2"}})", true, Background("", "", 0)},
        {R"({"background_image": {"state": 2.7, "background_value": 5}})", true, Background("", "", 1)},
        {R"({"background_image": {"state": 1, "background_value": "img"}, "background_color": "x"})", true,
         Background("", "img", 0)},
        {"{}", false, previous},
        {R"({"background_image": "img", "background_color": "255"})", false, previous},
        {"[]", false, previous},
        {"\"text\"", false, previous},
    };
    // The data text is streamed with each expectation, so a failure names its case.
    for (const Case &c : cases) {
        // Reset first, so each case starts from the same stored value and no case depends on the
        // one before.
        YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(previous);
        // Envelope places c.data as the data member of a successful answer, so only the data
        // handling differs between cases.
        m_server.Answer(Gateway(kInfoPath), BackendResponse::Envelope(c.data));
        EXPECT_EQ(YqBackend::GetInstance()->BackgroundInfo(Identity()), c.ok) << c.data;
        EXPECT_EQ(Current(), c.stored) << c.data;
    }
    // A non-zero code fails even with usable data, and an HTML body fails before any data is read.
    // In both cases the previous background must survive.
    for (const char *answer : {R"({"code": 3, "data": {"background_image": {"state": 2}}})", "<html>x</html>"}) {
        YqLiveRoomCache::GetInstance()->SetBackgroundInfoCache(previous);
        m_server.Answer(Gateway(kInfoPath), BackendResponse::Json(answer));
        EXPECT_FALSE(YqBackend::GetInstance()->BackgroundInfo(Identity())) << answer;
        EXPECT_EQ(Current(), previous) << answer;
    }
}

// Bodies are compared as exact text, so key order (alphabetical here), number versus string types
// and nesting all matter. In background_save the colour 0 goes out as a number inside
// background_value. The synchronous client sends the l_sync_alive/app-sync pair, while
// YqNetworkManager sends l_test_alive/app-test.
TEST_F(MaterialsApi, RequestBodiesCarryEachRecordsKeysAndTypes) {
    YqBackend *backend = YqBackend::GetInstance();
    // Positional fields, as the expected bodies show: source_type 3, image URL, user id, user
    // name. The save param continues source 3, type 2, colour 0, image ""; the set param is
    // operation 1, type 2, value 42, source 3.
    const YqBackendModel::YqBackgroundImageSaveParam image{3, "https://h5.yq.localhost/bg/new.png", "u-1", "老师"};
    const YqBackendModel::YqBackgroundSaveParam save{3, 2, 0, "", "u-1", "老师"};
    const YqBackendModel::YqBackgroundSetParam set{1, 2, 42, 3, "u-1", "老师"};
    const YqBackendModel::YqCoursewareCreateParam create{
        "fid-1", "file-1", "第一课.pptx", 2, 1, "u-1", "老师", "https://h5.yq.localhost/t.png", 30, "u-2"};
    const YqBackendModel::YqCoursewareUpdateParam update{"file-1", 5, "老师", "u-1"};
    const YqBackendModel::UpdateUsingWhiteboardParam board{false, 0, "老师", "u-1"};
    struct Case {
        const char *path;
        // A std::function lets each case call a different method with its own parameter type while
        // the loop stays the same.
        std::function<void()> call;
        const char *body;
    };
    const std::vector<Case> cases = {
        {kInfoPath, [&] { backend->BackgroundInfo(Identity()); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync"})"},
        {kInfoPath, [&] { YqNetworkManager::GetInstance()->BackgroundInfo(); },
         R"({"alive_id": "l_test_alive", "app_id": "app-test"})"},
        {"_live_client/background_image_save", [&] { backend->BackgroundImageSave(Identity(), image); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "background_image": "https://h5.yq.localhost/bg/new.png", "source_type": 3, "user_id": "u-1", "user_name": "老师"})"},
        {"_live_client/background_save", [&] { backend->BackgroundSave(Identity(), save); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "background_type": 2, "background_value": {"background_color": 0, "background_image": ""}, "source_type": 3, "user_id": "u-1", "user_name": "老师"})"},
        {"_live_client/background_set", [&] { backend->BackgroundSet(Identity(), set); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "background_type": 2, "background_value": 42, "operation_type": 1, "source_type": 3, "user_id": "u-1", "user_name": "老师"})"},
        {"_live_client/clear_user_client_conf", [&] { backend->ClearVirtualBgBeautyConfig(Identity(), 7); }, ""},
        {"_live_client/coursewares/create", [&] { backend->CoursewareCreate(Identity(), create); },
         R"({"active_page": 1, "active_user_id": "u-1", "active_user_name": "老师", "alive_id": "l_sync_alive", "app_id": "app-sync", "fid": "fid-1", "file_id": "file-1", "file_name": "第一课.pptx", "file_type": 2, "page_count": 30, "thumbnail_url": "https://h5.yq.localhost/t.png", "upload_user_id": "u-2"})"},
        {"_live_client/coursewares/update", [&] { backend->CoursewareUpdate(Identity(), update); },
         R"({"active_page": 5, "active_user_id": "u-1", "active_user_name": "老师", "alive_id": "l_sync_alive", "app_id": "app-sync", "file_id": "file-1"})"},
        {"_live_client/coursewares/delete", [&] { backend->CoursewareDelete(Identity(), "file-1", "u-1"); },
         R"({"alive_id": "l_sync_alive", "app_id": "app-sync", "file_id": "file-1", "user_id": "u-1"})"},
        {"_live_client/whiteboard/update_using_whiteboard", [&] { backend->UpdateUsingWhiteboard(Identity(), board); },
         R"({"active": false, "active_page": 0, "active_user_id": "u-1", "active_user_name": "老师", "alive_id": "l_sync_alive", "app_id": "app-sync"})"},
    };
    for (const Case &c : cases) {
        // Counting first makes before + 1 the 1-based index of the request this call makes, so
        // LastBody reads that request and not an earlier one.
        const size_t before = m_server.CountFor(Gateway(c.path));
        c.call();
        EXPECT_EQ(LastBody(c.path, before + 1), c.body) << c.path;
        // Whatever user_id the body carries (u-1 here), every request's real_user_id query is the
        // main teacher.
        EXPECT_EQ(m_server.RequestsFor(Gateway(c.path)).back().QueryValue("real_user_id"), "u-main-teacher") << c.path;
    }
}

// The fixture room: saves and switches show in the next background read, and
// every method logs its pair with its result.
TEST_F(MaterialsApi, MaterialChangesShowInTheNextRead) {
    YqBackend *backend = YqBackend::GetInstance();
    // Capture starts before the first call so all nine start/end pairs below are recorded.
    LogCapture log;
    ASSERT_TRUE(backend->BackgroundInfo(Identity()));
    // The fixture room starts with colour value 16777215, the classroom image and type 2.
    EXPECT_EQ(Current(), Background("16777215", "https://h5.yq.localhost/bg/classroom.png", 2));

    // Saving an image with source 1 both stores it and switches the type to 1, while the colour
    // value stays.
    ASSERT_TRUE(backend->BackgroundImageSave(Identity(), {1, "https://h5.yq.localhost/bg/new.png", "u-1", "老师"}));
    ASSERT_TRUE(backend->BackgroundInfo(Identity()));
    EXPECT_EQ(Current(), Background("16777215", "https://h5.yq.localhost/bg/new.png", 1));

    ASSERT_TRUE(backend->BackgroundSave(Identity(), {1, 2, 255, "", "u-1", "老师"}));
    // Operation 1 with type 2 switches to the colour just saved (255), and the image from the
    // previous step is kept.
    ASSERT_TRUE(backend->BackgroundSet(Identity(), {1, 2, 0, 1, "u-1", "老师"})); // use the colour
    ASSERT_TRUE(backend->BackgroundInfo(Identity()));
    EXPECT_EQ(Current(), Background("255", "https://h5.yq.localhost/bg/new.png", 2));

    // Operation 2 on type 1 removes the image. The next operation 1 on type 1 then fails because
    // no image is left, while the colour stays in use.
    ASSERT_TRUE(backend->BackgroundSet(Identity(), {2, 1, 0, 1, "u-1", "老师"}));  // delete the image
    EXPECT_FALSE(backend->BackgroundSet(Identity(), {1, 1, 0, 1, "u-1", "老师"})); // nothing to use
    ASSERT_TRUE(backend->BackgroundInfo(Identity()));
    EXPECT_EQ(Current(), Background("255", "", 2));

    // Updating before the create fails because file-9 is unknown, and the second delete fails
    // because the file is already gone.
    EXPECT_FALSE(backend->CoursewareUpdate(Identity(), {"file-9", 1, "老师", "u-1"}));
    EXPECT_TRUE(backend->CoursewareCreate(Identity(), {"fid-9", "file-9", "课件", 1, 1, "u-1", "老师", "", 3, "u-1"}));
    EXPECT_TRUE(backend->CoursewareUpdate(Identity(), {"file-9", 2, "老师", "u-1"}));
    EXPECT_TRUE(backend->CoursewareDelete(Identity(), "file-9", "u-1"));
    EXPECT_FALSE(backend->CoursewareDelete(Identity(), "file-9", "u-1"));
    EXPECT_TRUE(backend->UpdateUsingWhiteboard(Identity(), {true, 3, "老师", "u-1"}));
    EXPECT_TRUE(backend->ClearVirtualBgBeautyConfig(Identity(), 0));

    // Contains only checks presence. A method that logged both true and false passes on either, so
    // the false statuses here come from the failed calls above. Texts must match exactly,
    // including the full-width colon and the differing words in the clear start and end lines.
    const std::vector<std::pair<const char *, const char *>> pairs = {
        {"获取直播间背景信息启动：", "获取直播间背景信息结束(状态：true)"},
        {"保存并启用背景图启动：", "保存并启用背景图结束(状态：true)"},
        {"保存背景启动：", "保存背景结束(状态：true)"},
        {"删除/启用背景启动：", "删除/启用背景结束(状态：false)"},
        {"清空虚拟背景美颜参数启动：", "清空虚拟背景美颜配置结束(状态：true)"},
        {"新增课件启动：", "新增课件结束(状态：true)"},
        {"删除课件启动：", "删除课件结束(状态：false)"},
        {"更新课件使用记录启动：", "更新课件使用记录结束(状态：false)"},
        {"更新当前使用中白板启动：", "更新当前使用中白板结束(状态：true)"},
    };
    for (const auto &pair : pairs) {
        EXPECT_TRUE(log.Contains(pair.first)) << pair.first;
        EXPECT_TRUE(log.Contains(pair.second)) << pair.second;
    }
}

// A null file id or user id returns false with no request sent, and each call still logs its end
// line, giving two.
TEST_F(MaterialsApi, NullTextsSendNothing) {
    LogCapture log;
    EXPECT_FALSE(YqBackend::GetInstance()->CoursewareDelete(Identity(), nullptr, "u-1"));
    EXPECT_FALSE(YqBackend::GetInstance()->CoursewareDelete(Identity(), "file-1", nullptr));
    EXPECT_EQ(m_server.CountFor(Gateway("_live_client/coursewares/delete")), 0u);
    EXPECT_EQ(log.Count("删除课件结束(状态：false)"), 2u);
}

// Traced from the table: ret 0 comes with the data re-serialised with sorted keys, and non-object
// data is handed on too ("x" becomes "\"x\""). A non-zero code gives 30 and no data member gives
// 31, both with empty text. A non-JSON body gives 20, and an HTTP 500 gives 10.
TEST_F(MaterialsApi, BackgroundSignalHandsOnTheDataText) {
    std::vector<std::pair<int, std::string>> got;
    // m_context is the Qt context object, so the connection ends when it is destroyed.
    QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigBackgroundInfo, m_context.get(),
                     [&got](int ret, const std::string &data) { got.emplace_back(ret, data); });
    const YqCurrentBackground before = Current();
    struct Case {
        BackendResponse answer;
        int ret;
        const char *data;
    };
    const std::vector<Case> cases = {
        {BackendResponse::Envelope(R"({"background_color": {"state": 2, "background_value": "1"}})"), 0,
         R"({"background_color": {"background_value": "1", "state": 2}})"},
        {BackendResponse::Json(R"({"code": 0, "data": "x"})"), 0, "\"x\""},
        {BackendResponse::Json(R"({"code": 40001, "data": {}})"), 30, ""},
        {BackendResponse::Json(R"({"code": 0})"), 31, ""},
        {BackendResponse::Text("<html>x</html>"), 20, ""},
        {BackendResponse::Text("<html>x</html>", 500), 10, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        m_server.Answer(Gateway(kInfoPath), cases[i].answer);
        YqNetworkManager::GetInstance()->BackgroundInfo();
        // ASSERT stops the loop when the signal never comes, so got.back() is never read for a
        // missing case.
        ASSERT_TRUE(yqtest::PumpUntil([&] { return got.size() == i + 1; })) << i;
        EXPECT_EQ(got.back(), std::make_pair(cases[i].ret, std::string(cases[i].data))) << i;
    }
    EXPECT_EQ(Current(), before); // the asynchronous read stores nothing
}

} // namespace
