// Origins and schemes as the browser's policies compare them, and the
// trusted-origin list a new browser takes.
#include "CefTestSupport.h"
#include "YqCefManager.h"
#include "YqCefUrlOrigin.h"

#include <gtest/gtest.h>

TEST(YqCefUrlOrigin, OriginTable) {
    const struct {
        const char *url;
        const char *origin;
    } cases[] = {
        {"https://h5.yq.localhost/app/index.html?x#y", "https://h5.yq.localhost"},
        {"HTTPS://H5.Yq.Localhost:443/a", "https://h5.yq.localhost"},
        {"https://h5.yq.localhost:8443/a", "https://h5.yq.localhost:8443"},
        {"http://127.0.0.1:80/", "http://127.0.0.1"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://user:pw@h5.yq.localhost/", "http://h5.yq.localhost"},
        {"http://[::1]:9000/x", "http://[::1]:9000"},
        {"yq://app/page", "yq://app"},
        {"file:///srv/page.html", "file://"},
        {"about:blank", ""},
        {"data:text/html,<p>", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
        {"no scheme", ""},
        {"http://", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UrlOrigin(c.url), c.origin) << c.url;
    }
}

TEST(YqCefUrlOrigin, WebSchemesOnly) {
    for (const char *url : {"http://a.localhost/", "HTTPS://a.localhost/x", "https://127.0.0.1:1/"}) {
        EXPECT_TRUE(IsWebUrl(url)) << url;
    }
    for (const char *url : {"file:///etc/passwd", "javascript:alert(1)", "yq://app", "ftp://a.localhost/",
                            "about:blank", "", "httpx://a.localhost", "data:text/html,x"}) {
        EXPECT_FALSE(IsWebUrl(url)) << url;
    }
}

TEST(YqCefUrlOrigin, TrustedOriginsOfANewBrowser) {
    cef_test::QtApp();
    cef_test::WarningCapture warnings;
    YqCefManager *manager = YqCefManager::GetInstance();
    manager->addTrustedOrigin("https://Pay.yq.localhost/checkout?x=1");
    manager->addTrustedOrigin("https://pay.yq.localhost");
    manager->addTrustedOrigin("file:///srv/page.html");
    manager->addTrustedOrigin("not a url");
    EXPECT_EQ(manager->trustedOriginList(), QStringList{"https://pay.yq.localhost"});
    EXPECT_EQ(warnings.lines().size(), 2);

    manager->addLocalFolderResource("/srv/h5", "https://H5.yq.localhost/App/", 0);
    manager->addLocalFolderResource("/srv/pay", "https://pay.yq.localhost/static/", 1);
    const std::vector<std::string> expected{"https://live.yq.localhost:8443", "https://h5.yq.localhost",
                                            "https://pay.yq.localhost"};
    EXPECT_EQ(BrowserTrustedOrigins("https://live.yq.localhost:8443/room"), expected);
    EXPECT_EQ(BrowserTrustedOrigins("about:blank"),
              (std::vector<std::string>{"https://h5.yq.localhost", "https://pay.yq.localhost"}));
}
