// A directory provider's file lookup: prefix match, decoding once, and
// never a file outside the folder.
#include "DirectoryProviderPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using browser_engine::DirectoryLookup;
using browser_engine::LookUpDirectoryFile;
using browser_engine::MimeTypeForPath;
using browser_engine::NormalizeProviderPrefix;

namespace {

// Creates any missing parent folders first, so a file can be written several levels deep in one
// call.
void WriteFile(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// <tmp>/site (the provider's folder) beside <tmp>/outside/secret.txt, with
// symlinks from the site to the outside.
class DirectoryProviderPath : public ::testing::Test {
protected:
    // Builds a fresh folder for each test, so no test sees another's files or symlinks.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dirprovider-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in the buffer itself, so afterwards pattern holds the name
        // of the folder it created; it returns null if it fails.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_tmp = pattern;
        m_site = m_tmp / "site";
        WriteFile(m_site / "index.html", "<html></html>");
        WriteFile(m_site / "sub dir" / "a.js", "1;");
        // A file literally named "%2e": the URL "%252e" decodes once to this name, while decoding
        // twice would turn it into ".".
        WriteFile(m_site / "%2e", "literal");
        WriteFile(m_tmp / "outside" / "secret.txt", "secret");
        // "site-other" begins with the same letters as "site", so comparing paths as plain strings
        // would count it as inside; the "../site-other/x.txt" case checks that it is refused.
        WriteFile(m_tmp / "site-other" / "x.txt", "sibling");
        // Both "linkdir" and "linkfile.txt" lead outside the site, but "inner.html" stays inside
        // it, so symlinks are judged by where they end up.
        fs::create_symlink(m_tmp / "outside", m_site / "linkdir");
        fs::create_symlink(m_tmp / "outside" / "secret.txt", m_site / "linkfile.txt");
        fs::create_symlink(m_site / "index.html", m_site / "inner.html");
    }
    // Removes the whole temporary tree, including the outside folder, because it also sits under
    // m_tmp.
    void TearDown() override { fs::remove_all(m_tmp); }

    // The prefix is given here without a trailing slash, yet "apple.html" is NotMine, so the
    // prefix matches whole path segments only.
    DirectoryLookup Look(const std::string &url) const {
        return LookUpDirectoryFile(NormalizeProviderPrefix("https://h5.yq.localhost/app"), m_site.string(), url);
    }

    // m_tmp is the unique root and m_site is the provider folder; neither is canonicalised.
    fs::path m_tmp;
    fs::path m_site;
};

} // namespace

TEST_F(DirectoryProviderPath, ServesFilesUnderThePrefix) {
    // The lookup returns resolved paths, so the expected files are built on the canonical site;
    // for example, "inner.html" comes back as index.html.
    const fs::path site = fs::canonical(m_site);
    const struct {
        const char *url;
        fs::path file;
    } cases[] = {
        {"https://h5.yq.localhost/app/index.html", site / "index.html"},
        {"HTTPS://H5.YQ.LOCALHOST/app/index.html?x=1#top", site / "index.html"},
        {"https://h5.yq.localhost/app/sub%20dir/a.js", site / "sub dir" / "a.js"},
        {"https://h5.yq.localhost/app/./sub%20dir//a.js", site / "sub dir" / "a.js"},
        {"https://h5.yq.localhost/app/%252e", site / "%2e"}, // decoded once only
        {"https://h5.yq.localhost/app/inner.html", site / "index.html"},
    };
    for (const auto &c : cases) {
        const DirectoryLookup found = Look(c.url);
        EXPECT_EQ(found.kind, DirectoryLookup::Found) << c.url;
        EXPECT_EQ(found.file, c.file) << c.url;
    }
}

// The scheme, the case of the path ("App") and an extended host each make a URL NotMine; the
// upper-case host in the Found cases shows that only the host is matched without regard to case.
TEST_F(DirectoryProviderPath, OtherUrlsAreNotTheProvidersAffair) {
    for (const char *url :
         {"https://h5.yq.localhost/apple.html", "https://h5.yq.localhost/", "http://h5.yq.localhost/app/index.html",
          "https://h5.yq.localhost/App/index.html", "https://h5.yq.localhost.evil/app/index.html"}) {
        EXPECT_EQ(Look(url).kind, DirectoryLookup::NotMine) << url;
    }
}

TEST_F(DirectoryProviderPath, RefusesEverythingThatLeavesTheFolderOrIsMissing) {
    // Appended straight after the prefix, this absolute path makes a URL with a double slash,
    // which must not reach the real file.
    const std::string secret = (m_tmp / "outside" / "secret.txt").string();
    const std::string cases[] = {
        "https://h5.yq.localhost/app/../outside/secret.txt",
        "https://h5.yq.localhost/app/%2e%2e/outside/secret.txt",
        "https://h5.yq.localhost/app/..%2foutside/secret.txt",
        "https://h5.yq.localhost/app/%2E%2E%2Foutside%2Fsecret.txt",
        "https://h5.yq.localhost/app/sub%20dir/../../outside/secret.txt",
        "https://h5.yq.localhost/app/sub%20dir/../index.html", // stays inside, still a ".." segment
        "https://h5.yq.localhost/app/..",
        "https://h5.yq.localhost/app/..%5coutside%5csecret.txt",
        "https://h5.yq.localhost/app/sub%20dir\\a.js",
        "https://h5.yq.localhost/app/index.html%00.png",
        "https://h5.yq.localhost/app/" + secret,
        "https://h5.yq.localhost/app/%2F" + secret.substr(1),
        "https://h5.yq.localhost/app/C:/outside/secret.txt",
        "https://h5.yq.localhost/app/linkfile.txt",
        "https://h5.yq.localhost/app/linkdir/secret.txt",
        "https://h5.yq.localhost/app/../site-other/x.txt",
        "https://h5.yq.localhost/app/missing.html",
        "https://h5.yq.localhost/app/sub%20dir",
        "https://h5.yq.localhost/app/",
        "https://h5.yq.localhost/app/?q",
    };
    for (const std::string &url : cases) {
        EXPECT_EQ(Look(url).kind, DirectoryLookup::Refused) << url;
    }
}

// A folder that is missing or relative is refused, even when the working directory would let the
// relative one resolve.
TEST_F(DirectoryProviderPath, FolderMustBeAbsoluteAndExist) {
    const std::string prefix = NormalizeProviderPrefix("https://h5.yq.localhost/app/");
    const std::string url = "https://h5.yq.localhost/app/index.html";
    EXPECT_EQ(LookUpDirectoryFile(prefix, (m_tmp / "nowhere").string(), url).kind, DirectoryLookup::Refused);
    const fs::path previous = fs::current_path();
    fs::current_path(m_tmp);
    EXPECT_EQ(LookUpDirectoryFile(prefix, "site", url).kind, DirectoryLookup::Refused);
    // The working directory is put back so that later tests are not affected.
    fs::current_path(previous);
    // A folder given through a symlink is followed before the check.
    fs::create_symlink(m_site, m_tmp / "site-link");
    EXPECT_EQ(LookUpDirectoryFile(prefix, (m_tmp / "site-link").string(), url).kind, DirectoryLookup::Found);
}

// Lookup is by extension without regard to case; an unknown extension, or none at all, gives
// application/octet-stream.
TEST(DirectoryProviderMime, ByExtensionIgnoringCase) {
    EXPECT_EQ(MimeTypeForPath("a/index.html"), "text/html");
    EXPECT_EQ(MimeTypeForPath("a/INDEX.HTM"), "text/html");
    EXPECT_EQ(MimeTypeForPath("app.js"), "application/javascript");
    EXPECT_EQ(MimeTypeForPath("s.CSS"), "text/css");
    EXPECT_EQ(MimeTypeForPath("p.png"), "image/png");
    EXPECT_EQ(MimeTypeForPath("p.jpeg"), "image/jpeg");
    EXPECT_EQ(MimeTypeForPath("d.json"), "application/json");
    EXPECT_EQ(MimeTypeForPath("f.woff2"), "font/woff2");
    EXPECT_EQ(MimeTypeForPath("noext"), "application/octet-stream");
    EXPECT_EQ(MimeTypeForPath("x.exe"), "application/octet-stream");
}
