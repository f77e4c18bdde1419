// Origins and schemes as the browser's policies compare them, and the
// trusted-origin list a new browser takes.
#include "CefTestSupport.h"
#include "TempDir.h"
#include "YqCefManager.h"
#include "YqCefUrlOrigin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A page's folder with a subfolder and links, beside a sibling folder, one
// whose name starts with the page folder's, and a file in their parent.
class FileTree {
public:
    // The constructor creates each parent folder before writing the file, with the same short
    // content in every file. link-out.html and dir-out resolve outside scratch. link-in.html
    // resolves to a file inside it. scratch-link is a second path to the whole scratch folder.
    FileTree() {
        // scratchy shares scratch's name as a prefix. It checks that folder containment is decided
        // on whole path components, not on string prefixes.
        for (const char *file : {"scratch/main.html", "scratch/same.html", "scratch/sub/deep.html",
                                 "elsewhere/evil.html", "scratchy/evil.html", "parent.html"}) {
            fs::create_directories((Root() / file).parent_path());
            std::ofstream(Root() / file) << "<p>";
        }
        fs::create_symlink(Root() / "elsewhere/evil.html", Scratch() / "link-out.html");
        fs::create_directory_symlink(Root() / "elsewhere", Scratch() / "dir-out");
        fs::create_symlink(Scratch() / "sub/deep.html", Scratch() / "link-in.html");
        fs::create_directory_symlink(Scratch(), Root() / "scratch-link");
    }
    // The temporary folder is canonicalised so that expected entries match what the code under
    // test produces after it resolves links.
    fs::path Root() const { return fs::canonical(m_dir.path()); }
    fs::path Scratch() const { return Root() / "scratch"; }
    std::string Url(const std::string &rest) const { return "file://" + Root().string() + "/" + rest; }

private:
    TempDir m_dir;
};

} // namespace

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

// Only http and https count, with the scheme compared case-insensitively. "httpx" is rejected, so
// a matching prefix is not enough.
TEST(YqCefUrlOrigin, WebSchemesOnly) {
    for (const char *url : {"http://a.localhost/", "HTTPS://a.localhost/x", "https://127.0.0.1:1/"}) {
        EXPECT_TRUE(IsWebUrl(url)) << url;
    }
    for (const char *url : {"file:///etc/passwd", "javascript:alert(1)", "yq://app", "ftp://a.localhost/",
                            "about:blank", "", "httpx://a.localhost", "data:text/html,x"}) {
        EXPECT_FALSE(IsWebUrl(url)) << url;
    }
}

// addTrustedOrigin reduces each URL to its lower-cased origin and keeps one copy of duplicates.
// The two differently written pay URLs become one entry. The file URL and the non-URL are refused,
// each with one warning, which gives the two warnings counted below.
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
    // The page's own origin comes first, then the resource origins. pay appears only once,
    // although it is both an added trusted origin and a resource origin.
    const std::vector<std::string> expected{"https://live.yq.localhost:8443", "https://h5.yq.localhost",
                                            "https://pay.yq.localhost"};
    EXPECT_EQ(BrowserTrustedOrigins("https://live.yq.localhost:8443/room"), expected);
    // about:blank has no origin, so only the resource origins remain.
    EXPECT_EQ(BrowserTrustedOrigins("about:blank"),
              (std::vector<std::string>{"https://h5.yq.localhost", "https://pay.yq.localhost"}));
    const FileTree tree;
    EXPECT_EQ(BrowserTrustedOrigins(tree.Url("scratch/main.html")).front(), "file://" + tree.Scratch().string() + "/");
}

// UrlTrustEntry reduces a file URL to its page's folder. Query and fragment are ignored, ".." and
// links are resolved, and a missing file in an existing folder still yields that folder. An
// upper-case scheme is accepted. A missing folder, any host (even localhost), an empty path or a
// relative form gives "".
TEST(YqCefUrlOrigin, AFileAddressTrustsItsFolderAndBelow) {
    const FileTree tree;
    const std::string folder = "file://" + tree.Scratch().string() + "/";
    const struct {
        std::string url;
        std::string entry;
    } entries[] = {
        {tree.Url("scratch/main.html"), folder},
        {tree.Url("scratch/main.html?x=1#top"), folder},
        {tree.Url("scratch/"), folder},
        {tree.Url("scratch-link/main.html"), folder}, // links followed
        {tree.Url("scratch/sub/../main.html"), folder},
        {tree.Url("scratch/missing.html"), folder},
        {"FILE://" + tree.Scratch().string() + "/main.html", folder},
        {tree.Url("nowhere/main.html"), ""},
        {"file://localhost" + tree.Scratch().string() + "/main.html", ""},
        {"file://", ""},
        {"file:relative/main.html", ""},
    };
    for (const auto &c : entries) {
        EXPECT_EQ(UrlTrustEntry(c.url), c.entry) << c.url;
    }
    // For a web URL the entry is the plain origin, with the default port 443 dropped.
    EXPECT_EQ(UrlTrustEntry("https://H5.yq.localhost:443/app/x"), "https://h5.yq.localhost");

    // The list holds the scratch folder entry and one web origin, which covers both kinds of
    // match.
    const std::vector<std::string> trusted{UrlTrustEntry(tree.Url("scratch/main.html")), "https://h5.yq.localhost"};
    // IsTrustedUrl accepts a file only if its resolved path exists and lies under a listed folder.
    // %73 is percent-encoded 's', so that case names same.html. Escapes through "..", written
    // plainly or percent-encoded, links that resolve outside, an embedded NUL, a missing file and
    // any host all fail. Web URLs match on origin.
    const struct {
        std::string url;
        bool trusted;
    } frames[] = {
        {tree.Url("scratch/main.html"), true},
        {tree.Url("scratch/same.html?q=1#f"), true},
        {tree.Url("scratch/sub/deep.html"), true},
        {tree.Url("scratch/link-in.html"), true},
        {tree.Url("scratch-link/same.html"), true},
        {tree.Url("scratch/%73ame.html"), true},
        {tree.Url("elsewhere/evil.html"), false},
        {tree.Url("scratchy/evil.html"), false},
        {tree.Url("parent.html"), false},
        {tree.Url("scratch/../parent.html"), false},
        {tree.Url("scratch/sub/../../elsewhere/evil.html"), false},
        {tree.Url("scratch/%2e%2e/parent.html"), false},
        {tree.Url("scratch/%2E%2E%2Fparent.html"), false},
        {tree.Url("scratch/.%2e/elsewhere/evil.html"), false},
        {tree.Url("scratch/link-out.html"), false},
        {tree.Url("scratch/dir-out/evil.html"), false},
        {tree.Url("scratch/same.html%00/../../parent.html"), false},
        {tree.Url("scratch/missing.html"), false},
        {"file://localhost" + tree.Scratch().string() + "/same.html", false},
        {"file://h5.yq.localhost" + tree.Scratch().string() + "/same.html", false},
        {"file:/" + tree.Scratch().string() + "/same.html", false}, // the first folder read as a host
        {"file://", false},
        {"https://h5.yq.localhost/app/x.html", true},
        {"https://evil.localhost/", false},
        {"about:blank", false},
    };
    for (const auto &c : frames) {
        EXPECT_EQ(IsTrustedUrl(trusted, c.url), c.trusted) << c.url;
    }
    // "file://" alone names no folder and trusts no file.
    EXPECT_FALSE(IsTrustedUrl({"file://"}, tree.Url("scratch/main.html")));
}
