// A synchronous request made before the client knows its hosts.
#include "LogCapture.h"
#include "YqBackend.h"
#include "YqHttp.h"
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

// The work-chat QR address has its own transfer and the same guard. The
// abort scope sees any transfer about to start, and stops it before a name
// is looked up.
TEST(YqBackendBeforeInit, RefusesTheWorkChatQrAddress) {
    LogCapture log;
    int started = 0;
    const YqHttp::AbortScope watch([&started] {
        ++started;
        return true;
    });
    std::string url = "kept";
    std::string token = "kept";
    EXPECT_FALSE(YqBackend::GetInstance()->GetWxWorkLoginQRCodeUrl(url, token));
    EXPECT_EQ(started, 0);
    EXPECT_EQ(url, "kept");
    EXPECT_EQ(token, "kept");
    EXPECT_TRUE(log.Contains("请求未发送: yq.base.open.qy.login_qrcode/1.0.0")) << log.All();
    EXPECT_FALSE(log.Contains("请求链接"));
}
