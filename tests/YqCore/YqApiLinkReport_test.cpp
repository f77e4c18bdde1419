// Link reports of both backend clients against the local test backend.
#include "ApiTest.h"

#include "LogCapture.h"
#include "YqUtils.h"

#include <map>

namespace {

constexpr const char *kPath = "/report/alive_information";

using Pairs = std::vector<std::pair<std::string, std::string>>;

// json11 dumps a string as a quoted, escaped JSON literal (a"b becomes "a\"b"), so expected bodies
// built with it match the client's own string serialization.
std::string Quote(const std::string &text) {
    return json11::Json(text).dump();
}

// The machine facts as the asynchronous body must carry them.
std::string CpuText() {
    // The cpus member travels as a string holding this array: a model object, then a speed object
    // whose value is text, e.g. mhz 2400 gives {"speed": "2400"}.
    std::string model;
    unsigned long mhz = 0;
    YqUtils::GetCPUInfo(model, mhz);
    return "[{\"model\": " + Quote(model) + "}, {\"speed\": \"" + std::to_string(mhz) + "\"}]";
}

// Fixture that records, in arrival order, every code the asynchronous client emits on
// sigAliveLinkReport.
class YqApiLinkReport : public yqtest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // The signal fires after the transfer ends, so tests pump the event loop until m_codes
        // reaches the expected count before comparing it.
        OnSignal(&YqNetworkManager::sigAliveLinkReport, [this](int ret) { m_codes.push_back(ret); });
    }

    // The asynchronous body of one report, its "memory" text checked for
    // shape and then taken over (the figures move between two reads).
    static std::string ExpectedAsync(const std::string &body, const std::string &appId, const std::string &traceId,
                                     const std::string &key, const std::string &extraParams, const std::string &custom,
                                     const std::string &unionId) {
        // The memory member is read back from the actual body because its figures change between
        // two reads. It must parse as a three-element array whose items are named mivora, used and
        // total, each at least three characters and ending in MB, e.g. "512MB".
        std::string err;
        const std::string memory = json11::Json::parse(body, err)["params"]["memory"].string_value();
        const json11::Json figures = json11::Json::parse(memory, err);
        EXPECT_TRUE(err.empty()) << memory;
        EXPECT_EQ(figures.array_items().size(), 3u) << memory;
        const char *names[] = {"mivora", "used", "total"};
        // Bounded by both 3 and the parsed size, so a short array fails the size check above
        // instead of indexing past the end.
        for (size_t i = 0; i < 3 && i < figures.array_items().size(); ++i) {
            const std::string value = figures[i][names[i]].string_value();
            EXPECT_GE(value.size(), 3u) << memory;
            EXPECT_EQ(value.substr(value.size() - 2), "MB") << memory;
        }
        // Members appear in sorted key order, as json11 objects (std::map) dump them. extraParams
        // is spliced between os_version and union_id, so it must start with ", " and hold only
        // keys that sort there.
        return "{\"alive_id\": \"l_room1\", \"app_id\": " + Quote(appId) +
               ", \"kpi_client\": 15, \"kpi_key\": " + Quote(key) +
               ", \"kpi_topic\": \"startLive:trtc\", \"params\": {\"app_version\": \"3.8.0.2\", \"cpus\": " +
               Quote(CpuText()) + ", \"custom_params\": " + Quote(custom) +
               ", \"lu_mo_user_id\": \"-42\", \"mac_addr\": \"desk-7\", \"memory\": " + Quote(memory) +
               ", \"os_version\": " + Quote(YqUtils::GetOSVersion()) + extraParams +
               ", \"union_id\": " + Quote(unionId) +
               "}, \"token\": \"LOGIN-TOKEN-2\", \"trace_id\": " + Quote(traceId) + ", \"user_id\": \"u_teacher\"}";
    }

    std::vector<int> m_codes;
};

TEST_F(YqApiLinkReport, AsynchronousBodyByteForByteOutsideAndInsideARoom) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.nKpiClient = 3; // never sent: the client kind is always 15
    info.strKpiTopic = "startLive:trtc";
    info.strKpiKey = "enter_room_success";
    YqNetworkManager *manager = YqNetworkManager::GetInstance();
    // Outside a room the trace id is the manager's start time as decimal text.
    const std::string startTime = std::to_string(manager->GetStartTime());

    // Outside a room, no pairs, no custom text.
    manager->AliveLinkReport(info, {});
    const auto first = Nth(kPath, 1);
    // Only the memory text comes from the body itself; every other byte must equal the rebuilt
    // string.
    EXPECT_EQ(first.strBody, ExpectedAsync(first.strBody, "app1", startTime, "enter_room_success", "", "", "union-u1"));
    EXPECT_TRUE(first.bTls);
    EXPECT_EQ(first.QueryValue("token"), "REQ-TOKEN-1"); // the request layer's common query
    // Nine query keys, the request layer's common query, are added to each asynchronous report.
    EXPECT_EQ(first.QueryKeys().size(), 9u);

    // Inside a room: the union id; pairs replace identity members, the
    // machine facts replace pairs; the app-id override.
    YqLiveRoomCache::GetInstance()->SaveLiveRoomUnionId("room-union-5");
    info.strCustomParams = "{\"why\": 1}";
    // The expected body shows what each pair does: union_id overrides the room union id, the
    // memory pair is dropped for the measured figures, and report_content keeps its quote escaped.
    // The trace id becomes the room union id.
    manager->AliveLinkReport("app-override", info,
                             {{"union_id", "pair-union"}, {"memory", "pair-memory"}, {"report_content", "a\"b"}});
    const auto second = Nth(kPath, 2);
    EXPECT_EQ(second.strBody, ExpectedAsync(second.strBody, "app-override", "room-union-5", "enter_room_success",
                                            ", \"report_content\": \"a\\\"b\"", "{\"why\": 1}", "pair-union"));

    // Both reports succeed at transfer level, so two zero codes are expected.
    ASSERT_TRUE(yqtest::PumpUntil([this] { return m_codes.size() == 2; }));
    EXPECT_EQ(m_codes, (std::vector<int>{0, 0}));
}

TEST_F(YqApiLinkReport, UtilityWrappersAndTransferCodes) {
    // An empty app id sends the stored one, as the plain wrapper does.
    YqUtils::ALiveLinkModelReport("", "alive:common", "k1", {}, "");
    YqUtils::ALiveLinkReport("alive:common", "k2", {{"n", "v"}}, "custom");
    YqUtils::ALiveLinkModelReport("app-9", "alive:common", "k3", {}, "");
    const auto requests = WaitRequests(kPath, 3);
    ASSERT_EQ(requests.size(), 3u);
    // The three reports may arrive in any order, so bodies are indexed by their kpi_key before
    // checking.
    std::map<std::string, json11::Json> byKey;
    for (const auto &request : requests) {
        const json11::Json body = ParseBody(request);
        byKey[body["kpi_key"].string_value()] = body;
    }
    EXPECT_EQ(byKey["k1"]["app_id"].string_value(), "app1");
    EXPECT_EQ(byKey["k2"]["app_id"].string_value(), "app1");
    EXPECT_EQ(byKey["k2"]["params"]["n"].string_value(), "v");
    EXPECT_EQ(byKey["k2"]["params"]["custom_params"].string_value(), "custom");
    EXPECT_EQ(byKey["k3"]["app_id"].string_value(), "app-9");

    // The signal carries the transfer's code only: a refusal in the body is
    // still 0, a status outside 2xx is 10.
    ASSERT_TRUE(yqtest::PumpUntil([this] { return m_codes.size() == 3; }));
    // Answer sets the reply for later requests at this path: a JSON body carrying code 500 still
    // yields 0, while the 503 text reply yields 10.
    Answer(kPath, yqbackend::BackendResponse::Json(R"({"code": 500})"));
    YqUtils::ALiveLinkReport("alive:common", "k4", {}, "");
    ASSERT_TRUE(yqtest::PumpUntil([this] { return m_codes.size() == 4; }));
    Answer(kPath, yqbackend::BackendResponse::Text("busy", 503));
    YqUtils::ALiveLinkReport("alive:common", "k5", {}, "");
    ASSERT_TRUE(yqtest::PumpUntil([this] { return m_codes.size() == 5; }));
    EXPECT_EQ(m_codes, (std::vector<int>{0, 0, 0, 0, 10}));
}

// The synchronous client returns a bool and sends a smaller body: only app_version and
// custom_params in params, no token and no query. kpi_client is still 15 despite 99 here.
TEST_F(YqApiLinkReport, SynchronousBodyByteForByteWithItsLogLines) {
    YqBackendModel::YqLinkReportInfoParam info;
    info.nKpiClient = 99;
    info.strKpiTopic = "startLive:im";
    info.strKpiKey = "im_login_failure";
    YqBackend *backend = YqBackend::GetInstance();
    // Collects log lines written from here on, so the counts below cover both reports.
    LogCapture log;
    EXPECT_TRUE(backend->AliveLinkReport(info));
    YqLiveRoomCache::GetInstance()->SaveLiveRoomUnionId("room-union-6");
    info.strCustomParams = "c";
    EXPECT_TRUE(backend->AliveLinkReport(info, {{"app_version", "pair"}, {"custom_params", "pair"}, {"z", "1"}}));
    const auto requests = m_server.RequestsFor(kPath);
    ASSERT_EQ(requests.size(), 2u);
    const std::string head = "{\"alive_id\": \"l_room1\", \"app_id\": \"app1\", \"kpi_client\": 15, \"kpi_key\": "
                             "\"im_login_failure\", \"kpi_topic\": \"startLive:im\", \"params\": ";
    EXPECT_EQ(requests[0].strBody, head + "{\"app_version\": \"3.8.0.2\", \"custom_params\": \"\"}, \"trace_id\": \"" +
                                       std::to_string(backend->GetStartTime()) + "\", \"user_id\": \"u_teacher\"}");
    // Pairs are merged into params: the app_version pair overrides the built-in value, but
    // custom_params keeps the info's "c" over the pair, and extra key z is added.
    EXPECT_EQ(requests[1].strBody, head + "{\"app_version\": \"pair\", \"custom_params\": \"c\", \"z\": \"1\"}, "
                                          "\"trace_id\": \"room-union-6\", \"user_id\": \"u_teacher\"}");
    EXPECT_EQ(requests[0].strQuery, ""); // no common query, no token anywhere
    EXPECT_TRUE(requests[0].bTls);
    // One start line and one end line are logged per report.
    EXPECT_EQ(log.Count("链路上报启动："), 2u);
    EXPECT_EQ(log.Count("链路上报结束(状态：true)"), 2u);

    // A refusal of the report host is a failed report.
    Answer(kPath, yqbackend::BackendResponse::Json(R"({"code": 500, "msg": "no"})"));
    EXPECT_FALSE(backend->AliveLinkReport(info));
    EXPECT_TRUE(log.Contains("链路上报结束(状态：false)"));
}

TEST_F(YqApiLinkReport, StandardApiReportTurnsAnOutcomeIntoPairs) {
    // Expected params texts for one outcome; a null bizCode means both bizCode and requestId must
    // be absent from params.
    struct Case {
        bool ok;
        json11::Json response;
        const char *code;
        const char *msg;
        const char *bizCode;
        const char *requestId;
    };
    // For a failed call, code is the response code as text, msg is the dumped msg value (hence the
    // quotes), and bizCode and requestId are dumped too; a null msg gives empty text. A successful
    // call reports code 0 and SUCCESS whatever the response holds. A null or non-object response
    // leaves every field empty.
    const std::vector<Case> cases = {
        {false, json11::Json::object{{"code", 40001}, {"msg", "bad token"}}, "40001", "\"bad token\"", "", ""},
        {true, json11::Json::object{{"code", 40001}, {"msg", "bad token"}}, "0", "SUCCESS", nullptr, nullptr},
        {false,
         json11::Json::object{
             {"code", 7}, {"msg", json11::Json()}, {"bizCode", json11::Json::object{{"a", 1}}}, {"requestId", "r-1"}},
         "7", "", "{\"a\": 1}", "\"r-1\""},
        {false, json11::Json(), "", "", "", ""},
        {false, json11::Json("text"), "", "", "", ""},
    };
    YqBackendModel::YqLinkReportInfoParam info;
    info.strKpiTopic = "startLive:coreAPI";
    size_t sent = 0;
    // Each client sends all five cases, so sent counts across both loops and Nth reads requests 1
    // to 10 in order.
    for (bool async : {true, false}) {
        for (const Case &c : cases) {
            if (async) {
                YqNetworkManager::GetInstance()->StandardApiReport(c.ok, c.response, info);
            } else {
                EXPECT_TRUE(YqBackend::GetInstance()->StandardApiReport(c.ok, c.response, info));
            }
            // The request is read right after each send, which ties each body to its case.
            const json11::Json params = ParseBody(Nth(kPath, ++sent))["params"];
            const std::string label = c.response.dump() + (async ? " async" : " sync");
            EXPECT_EQ(params["code"].string_value(), c.code) << label;
            EXPECT_EQ(params["msg"].string_value(), c.msg) << label;
            if (c.bizCode == nullptr) {
                EXPECT_TRUE(params["bizCode"].is_null()) << label;
                EXPECT_TRUE(params["requestId"].is_null()) << label;
            } else {
                EXPECT_EQ(params["bizCode"].string_value(), c.bizCode) << label;
                EXPECT_EQ(params["requestId"].string_value(), c.requestId) << label;
            }
        }
    }
}

} // namespace
