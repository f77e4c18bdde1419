// A synchronous request made before the client knows its hosts.
#include "LogCapture.h"
#include "YqBackend.h"
#include "YqHttpRequestParams.h"

#include <gtest/gtest.h>

TEST(YqBackendBeforeInit, RefusesRequestsWithoutABaseAddress) {
    LogCapture log;
    YqBackendModel::RequestUrlParams params;
    params.nBaseType = HOST_REPORT;
    params.strPath = "report/alive_information";
    json11::Json out = json11::Json::object{{"kept", true}};
    EXPECT_FALSE(YqBackend::GetInstance()->SendBackendRequestWithResponse(params, out));
    EXPECT_EQ(out.dump(), R"({"kept": true})");
    EXPECT_TRUE(log.Contains("请求未发送: report/alive_information"));
    EXPECT_FALSE(log.Contains("请求链接begin"));
}
