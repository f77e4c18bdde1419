// The room background request of the asynchronous backend client against the
// local test backend.
#include "Cache.h"
#include "NetworkTestEnv.h"
#include "YqNetworkManager.h"

#include <json11.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

constexpr const char *kPath = "/_qt_client/_live_client/background_info";

// ret starts at -100, a value the client is not expected to report, so an unfilled answer stands
// out. done is atomic because the slot writes it and the pump predicate reads it.
struct Answer {
    std::atomic<bool> done{false};
    int ret = -100;
    std::string data;
};

// Sends one request and pumps the events until its signal.
std::shared_ptr<Answer> Ask() {
    auto answer = std::make_shared<Answer>();
    YqNetworkManager *manager = YqNetworkManager::GetInstance();
    // The connection lives in a shared_ptr so the slot can disconnect itself after its first
    // signal; later Ask calls then cannot overwrite an earlier Answer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        manager, &YqNetworkManager::sigBackgroundInfo, manager,
        [answer, connection](int ret, const std::string &data) {
            answer->ret = ret;
            answer->data = data;
            answer->done = true;
            QObject::disconnect(*connection);
        },
        Qt::DirectConnection);
    manager->BackgroundInfo();
    EXPECT_TRUE(yqtest::PumpUntil([answer] { return answer->done.load(); }, 30000));
    return answer;
}

TEST(YqBackgroundInfo, RefusedBeforeInitAndAnsweredByTheGatewayAfter) {
    // Before the client is initialised nothing is sent.
    const auto early = Ask();
    // Before Init the request is refused with the transfer-error code and no data.
    EXPECT_EQ(API_RET_CURL_ERROR, early->ret);
    EXPECT_EQ("", early->data);

    yqbackend::BackendServer server;
    yqtest::NetworkTestEnv env(server);
    // The A record is set only when the test DNS server is running.
    if (env.Dns().IsRunning()) {
        env.Dns().SetA("gw.yq.localhost", {"127.0.0.1"});
    }
    Cache::GetInstance()->Set("YqRequestParamCache.strAliveId", std::string("alive-9"));
    Cache::GetInstance()->Set("YqRequestParamCache.strAppId", std::string("app-7"));
    YqNetworkManager::GetInstance()->Init();

    server.Answer(kPath,
                  yqbackend::BackendResponse::Json(
                      R"({"code": 0, "data": {"background_image": {"state": 2, "background_value": "a.png"}}})"));
    const auto answer = Ask();
    EXPECT_EQ(API_RET_OK, answer->ret);
    // The data object is dumped again, so its keys come out sorted.
    EXPECT_EQ(R"({"background_image": {"background_value": "a.png", "state": 2}})", answer->data);
    const auto requests = server.RequestsFor(kPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(R"({"alive_id": "alive-9", "app_id": "app-7"})", requests[0].strBody);

    // A refused answer carries its code and no text.
    server.Answer(kPath, yqbackend::BackendResponse::Json(R"({"code": 5, "msg": "no"})"));
    const auto refused = Ask();
    // A nonzero server code gives the server-code return and empty data.
    EXPECT_EQ(API_RET_SERVER_CODE, refused->ret);
    EXPECT_EQ("", refused->data);
}

} // namespace
