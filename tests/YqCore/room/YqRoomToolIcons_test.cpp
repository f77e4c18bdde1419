// The toolbox reply's fields and its tool icons against the local backend
// over TLS: icons fetched into the cache folder through the Logic queue,
// checked to be pictures, refused for unsafe tags and bad addresses or
// answers, each address pinned by its own host name.
#include "RoomTestFixture.h"

#include "LogCapture.h"
#include "MediaTestFiles.h"
#include "YqImage.h"
#include "YqLiveRoomCache.h"
#include "YqToolboxRoutes.h"
#include "YqUtils.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

const testing::Environment *const g_business = testing::AddGlobalTestEnvironment(new yqtest::BusinessEnvironment());

// Reads the whole file as bytes. A missing file gives an empty string.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists the file names directly inside folder. A missing folder gives an empty set, because the
// error-code overload ends the loop instead of throwing.
std::set<std::string> Entries(const fs::path &folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class YqRoomToolIcons : public yqtest::RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        YqLiveRoomCache::GetInstance()->ClearAllRoomCache();
        std::string folder;
        YqUtils::GetCachePath(folder);
        ASSERT_FALSE(folder.empty());
        m_cache = fs::u8path(folder).parent_path(); // the folder text ends with "/"
        std::error_code ec;
        // Removing and recreating the folder means Entries sees only files this test writes.
        fs::remove_all(m_cache, ec);
        fs::create_directories(m_cache);
        // Both icon hosts resolve to the local server, so a request can be traced back to its host
        // through the Host header.
        for (const char *host : {"cdn.yq.localhost", "img.yq.localhost"}) {
            m_env.Dns().SetA(host, {"127.0.0.1"});
        }
        m_base = yqbackend::ToolboxIconBase(m_server);
    }

    std::string Icon(const std::string &path) const { return m_base + path; }

    // A reply with one group holding one tool.
    std::string Reply(const std::string &tag, const std::string &icon, const std::string &disabled) const {
        // The 2x address is the 1x one plus ?2x, which the present-icon log line shows as the Mac
        // url.
        return json11::Json(json11::Json::array{json11::Json::object{
                                {"name", "g"},
                                {"list", json11::Json::array{json11::Json::object{{"tool_tag", tag},
                                                                                  {"img_url_1x", icon},
                                                                                  {"img_url_2x", icon + "?2x"},
                                                                                  {"img_url_1x_disable", disabled}}}}}})
            .dump();
    }

    // Runs the download task off the main thread, which answers the host look-ups.
    static void Download(const std::string &icon, const std::string &path, const std::string &disabled,
                         int timeoutMs = 30000) {
        // PumpUntil keeps the main thread answering while it polls the future without blocking.
        // The test fails if the task is not done within timeoutMs.
        auto done = std::async(std::launch::async, [=] { YqRoomLogic::DownloadToolIcon(icon, path, disabled); });
        ASSERT_TRUE(yqtest::PumpUntil(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeoutMs));
    }

    size_t IconRequests() const {
        size_t n = 0;
        for (const auto &request : m_server.Requests()) {
            n += request.strPath.rfind("/toolbox/", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    fs::path m_cache;
    std::string m_base;
    // Counts sigUpdateToolInfo emissions in the backend layout test.
    int m_updates = 0;
};

TEST_F(YqRoomToolIcons, MissingIconsAreFetchedOncePresentOnesOnlyLogged) {
    const std::string reply =
        Reply("TOOL", Icon("/toolbox/icon/TOOL.png"),
              "https://" + m_server.HttpsHost("img.yq.localhost") + "/toolbox/icon/TOOL_disable.png");
    // The disabled icon comes from img.yq.localhost and the normal one from the base host, so the
    // two requests differ by Host.
    Room()->onGetToolsInfoRequest(0, reply);
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(ReadFile(m_cache / "TOOL"), yqbackend::ToolboxIconPng());
    EXPECT_EQ(ReadFile(m_cache / "TOOL_disable"), yqbackend::ToolboxDisabledIconPng());
    for (const char *name : {"TOOL", "TOOL_disable"}) {
        // Each saved file must also open as an image, not just match the served bytes.
        YqImage image;
        EXPECT_TRUE(image.Open((m_cache / name).string().c_str())) << name;
    }
    EXPECT_EQ(Entries(m_cache), (std::set<std::string>{"TOOL", "TOOL_disable"})) << "no temporary file left";

    // Each address reached its own host under its own name.
    const auto icon = m_server.RequestsFor("/toolbox/icon/TOOL.png");
    const auto disabled = m_server.RequestsFor("/toolbox/icon/TOOL_disable.png");
    ASSERT_EQ(icon.size(), 1u);
    ASSERT_EQ(disabled.size(), 1u);
    EXPECT_EQ(icon[0].Header("Host"), m_server.HttpsHost("cdn.yq.localhost"));
    EXPECT_EQ(disabled[0].Header("Host"), m_server.HttpsHost("img.yq.localhost"));
    EXPECT_TRUE(icon[0].bTls && disabled[0].bTls);

    // Present: no request, the log names both addresses.
    LogCapture log;
    // Both files are present now: the request count stays at 2, and a single log line names the
    // path and both addresses.
    Room()->onGetToolsInfoRequest(0, reply);
    ASSERT_TRUE(DrainQueues());
    EXPECT_EQ(IconRequests(), 2u);
    const std::string line = (m_cache / "TOOL").string() + " 已存在, Win url: " + Icon("/toolbox/icon/TOOL.png") +
                             ", Mac url: " + Icon("/toolbox/icon/TOOL.png") + "?2x";
    EXPECT_EQ(log.Count(line), 1u);
}

TEST_F(YqRoomToolIcons, BadTagsGetNoIconButStayInTheTable) {
    const fs::path parent = m_cache.parent_path();
    const std::set<std::string> before = Entries(parent);
    // 201 characters is refused while 200 is accepted below. The NUL tag is built with an explicit
    // length so the zero byte stays in the string.
    const std::string longTag(201, 'a');
    const std::string nul("a\0b", 3);
    const std::vector<std::string> tags = {"../x", "a/b", "..", ".", "", "/abs", "x\\y", longTag, nul};
    for (const std::string &tag : tags) {
        Room()->onGetToolsInfoRequest(
            0, Reply(tag, Icon("/toolbox/icon/TOOL.png"), Icon("/toolbox/icon/TOOL_disable.png")));
        ASSERT_TRUE(DrainQueues());
        EXPECT_EQ(IconRequests(), 0u) << tag;
        const auto table = YqLiveRoomCache::GetInstance()->GetInteractiveToolCache();
        // The tool keeps its place and its unchanged tag in the table even though no icon is
        // fetched for it.
        ASSERT_EQ(table.mapToolGroups.size(), 1u);
        EXPECT_EQ(table.mapToolGroups.begin()->second.at(0).strToolTag, tag);
    }
    EXPECT_TRUE(Entries(m_cache).empty());
    // Neither the cache folder nor its parent gains an entry, so no tag led a file outside the
    // folder.
    EXPECT_EQ(Entries(parent), before);
    EXPECT_FALSE(fs::exists("/abs"));
    EXPECT_TRUE(YqRoomLogic::IsSafeToolTag(std::string(200, 'a')));
    EXPECT_TRUE(YqRoomLogic::IsSafeToolTag("COUPONS"));
}

TEST_F(YqRoomToolIcons, BadDownloadsLeaveNoFileAndKeepAnEarlierOne) {
    struct Case {
        const char *name;
        std::string address;
    };
    // A video that FFmpeg would open as well, served as an icon.
    yqbackend::BackendResponse video = yqbackend::BackendResponse::Text(yqtest::Y4mVideo(16, 16, 3));
    // The answer claims an image content type, so the header alone does not mark it as a
    // non-picture.
    video.strContentType = "image/png";
    m_server.Answer("/toolbox/fault/video", video);
    const std::vector<Case> cases = {
        {"404", Icon("/toolbox/fault/404")},           {"html", Icon("/toolbox/fault/html")},
        {"big", Icon("/toolbox/fault/big")},           {"big-chunked", Icon("/toolbox/fault/big-chunked")},
        {"to-file", Icon("/toolbox/fault/to-file")},   {"file", "file:///etc/hostname"},
        {"ftp", "ftp://cdn.yq.localhost/x.png"},       {"data", "data:image/png;base64,AAAA"},
        {"no host", "https:///toolbox/icon/TOOL.png"}, {"video", Icon("/toolbox/fault/video")},
    };
    for (const Case &c : cases) {
        const fs::path target = m_cache / (std::string("bad-") + c.name);
        // The same bad address serves as both the icon and the disabled icon, so neither the
        // target nor its _disable file may appear.
        Download(c.address, target.string(), c.address);
        EXPECT_FALSE(fs::exists(target)) << c.name;
        EXPECT_FALSE(fs::exists(target.string() + "_disable")) << c.name;
    }
    EXPECT_TRUE(Entries(m_cache).empty()) << "no temporary file left";
    // The file address never turns into a server request.
    EXPECT_TRUE(m_server.RequestsFor("/etc/hostname").empty());

    // An earlier good icon stays what it was.
    std::ofstream(m_cache / "good", std::ios::binary) << yqbackend::ToolboxIconPng();
    Download(Icon("/toolbox/fault/html"), (m_cache / "good").string(), "");
    EXPECT_EQ(ReadFile(m_cache / "good"), yqbackend::ToolboxIconPng());
}

TEST_F(YqRoomToolIcons, HostWithoutACachedAddressIsFetchedUnpinnedUnderItsName) {
    m_env.Dns().SetA("nodns.yq.localhost", {}); // the look-up finds no address
    const std::string icon = "https://" + m_server.HttpsHost("nodns.yq.localhost") + "/toolbox/icon/TOOL.png";
    // Even though the look-up finds no address, the fetch still reaches the server with the name
    // intact in the Host header.
    Download(icon, (m_cache / "TOOL").string(), "");
    EXPECT_EQ(ReadFile(m_cache / "TOOL"), yqbackend::ToolboxIconPng());
    const auto requests = m_server.RequestsFor("/toolbox/icon/TOOL.png");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Host"), m_server.HttpsHost("nodns.yq.localhost"));
}

// The icon's own time-out ends the transfer, not the server letting go: the
// task is over before the hang would end, however slow the machine.
TEST_F(YqRoomToolIcons, HangingIconEndsTheTaskWithinItsBound) {
    const auto start = std::chrono::steady_clock::now();
    // The pump allows twice the server's longest hang, so the check on took decides the test, not
    // the pump's time-out.
    Download(Icon("/toolbox/fault/hang"), (m_cache / "hang").string(), "", 2 * yqbackend::BackendServer::kMaxHangMs);
    const auto took = std::chrono::steady_clock::now() - start;
    m_server.ReleaseHangs();
    EXPECT_LT(took, std::chrono::milliseconds(yqbackend::BackendServer::kMaxHangMs));
    EXPECT_FALSE(fs::exists(m_cache / "hang"));
    EXPECT_TRUE(Entries(m_cache).empty());
}

TEST_F(YqRoomToolIcons, MissingKeysReadAsZeroFalseAndEmpty) {
    // web_width is given as text and is_enable as a number. Both read as defaults, as do the
    // missing keys: 0, false or empty.
    Room()->onGetToolsInfoRequest(0, R"([{"list": [{"tool_tag": "X", "web_width": "800", "is_enable": 1}]}])");
    const auto table = YqLiveRoomCache::GetInstance()->GetInteractiveToolCache();
    ASSERT_EQ(table.mapToolGroups.size(), 1u);
    const YqToolItem &tool = table.mapToolGroups.begin()->second.at(0);
    EXPECT_FALSE(tool.bIsEnable) << "a number is not a boolean";
    EXPECT_EQ(tool.nState, 0);
    EXPECT_EQ(tool.nWebWidth, 0) << "a text is not a number";
    EXPECT_EQ(tool.nWebHeight, 0);
    EXPECT_EQ(tool.nGuideType, 0);
    EXPECT_EQ(tool.nUrlType, 0);
    EXPECT_EQ(tool.strUrl, "");
    EXPECT_EQ(table.mapToolGroups.begin()->first.strName, "");
    EXPECT_FALSE(table.mapToolGroups.begin()->first.bIsShowName);
}

TEST_F(YqRoomToolIcons, BackendLayoutThroughTheRoomFetchesEveryIcon) {
    Room()->ConnectSignals();
    // Counts update signals on the test context. ParseToolData feeds the backend's layout through
    // the connected room.
    QObject::connect(Room(), &YqRoomLogic::sigUpdateToolInfo, m_context.get(), [this] { ++m_updates; });
    ASSERT_TRUE(Room()->ParseToolData());
    ASSERT_TRUE(yqtest::PumpUntil([this] { return m_updates == 1; }));
    ASSERT_TRUE(DrainQueues());
    const auto table = YqLiveRoomCache::GetInstance()->GetInteractiveToolCache();
    ASSERT_EQ(table.mapToolGroups.size(), 2u);
    // Three tags give six files, each icon next to its _disable variant.
    EXPECT_EQ(Entries(m_cache), (std::set<std::string>{"ANSWER_SHEET", "ANSWER_SHEET_disable", "IN_TRAY",
                                                       "IN_TRAY_disable", "COUPONS", "COUPONS_disable"}));
}

} // namespace
