#include "BackendCerts.h"
#include "BackendServer.h"
#include "IpcTestEnv.h"
#include "YqCom.h"
#include "YqCrashStandIn.h"
#include "YqReporter.h"
#include "ZipFile.h"

#include <gtest/gtest.h>
#include <json11.hpp>
#include <unzip.h>

#include <future>
#include <memory>

using namespace yqipctest;
namespace fs = std::filesystem;

namespace {

// The tests both route this path and count the requests made to it.
const char *const kReportPath = "/report/alive_information";

class ReporterTest : public testing::Test {
protected:
    void SetUp() override {
        m_env.SetBasic("ReportHost", m_server.HttpsHost("report.yq.localhost"));
        m_env.SetBasic("CaBundle", m_server.CaFile());
        m_server.Route(kReportPath, [](const yqbackend::BackendRequest &) {
            return yqbackend::BackendResponse::Json(R"({"code": 0, "msg": "ok"})");
        });
        parfait::StandInControl control;
        control.strUploadFolder = (m_env.Root() / "uploads").string();
        parfait::SetControl(control);
        // The record starts empty so that tests which expect no calls, or calls in a given order,
        // see only their own.
        parfait::ClearCallRecord();
        // The upload tests Init with "L.log" and expect the archive at `Root()/log/L.log.zip`
        // beside this file.
        WriteFile(fs::path(Root()) / "log/L.log", "the log");
    }
    void TearDown() override {
        // This runs for every test, including those that never called Init or whose Init was
        // refused.
        m_reporter->Uninit();
        // Resets flags such as bFail and bNeverCallBack so they do not carry into the next test.
        parfait::SetControl({});
    }
    // The client's own data folder: the only root the reporter takes.
    std::string Root() const { return (m_env.ConfigHome() / "Mivora").string(); }

    HelperEnv m_env;
    yqbackend::BackendServer m_server;
    // Declared last, so it is destroyed before the server and the environment it uses.
    std::unique_ptr<YqCom::IYqReporter> m_reporter{getYqReporterInstance()};
};

} // namespace

TEST_F(ReporterTest, PostsTheGoldenBodyAndTheBackendAcceptsIt) {
    // Compared byte for byte, spaces included. The alive_id, app_id and token fields are empty
    // here.
    const std::string golden = "{\"alive_id\":\"\", \"app_id\": \"\", \"kpi_client\": 15, \"kpi_key\": \"open_app\", "
                               "\"kpi_topic\": \"mivora:crash\", \"token\": \"\"}";
    EXPECT_EQ(golden, YqCom::YqReporter::EventBody("open_app"));
    // The reporter prints the response code and body to stdout. The assertions below search that
    // output.
    testing::internal::CaptureStdout();
    m_reporter->SendEvent("open_app");
    const std::string out = testing::internal::GetCapturedStdout();
    const auto requests = m_server.RequestsFor(kReportPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(golden, requests[0].strBody);
    EXPECT_EQ("application/json", requests[0].Header("Content-Type"));
    EXPECT_NE(std::string::npos, out.find("[YqDeamonServer] Response http code: 200")) << out;
    EXPECT_NE(std::string::npos, out.find("\"code\": 0")) << out;
}

TEST_F(ReporterTest, KeysAreEscaped) {
    // The keys hold a quote, a backslash, a newline, a tab, a control byte and a multi-byte UTF-8
    // character. Each body must parse with json11 and give the key back unchanged.
    for (const std::string key : {"a\"b\\c", "line\nbreak", "tab\tand\x01", "para\xe2\x80\xa9graph", "close_app"}) {
        std::string err;
        const auto body = json11::Json::parse(YqCom::YqReporter::EventBody(key), err);
        EXPECT_TRUE(err.empty()) << key;
        EXPECT_EQ(key, body["kpi_key"].string_value());
    }
}

TEST_F(ReporterTest, ServerOutsideTheCaBundleGetsNoRequest) {
    yqbackend::BackendCerts otherCa;
    // The server's certificate is not under this CA, so the TLS handshake fails. No request
    // reaches the route, and the logged code is 0.
    m_env.SetBasic("CaBundle", otherCa.CaFile());
    testing::internal::CaptureStdout();
    m_reporter->SendEvent("open_app");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, m_server.CountFor(kReportPath));
    EXPECT_NE(std::string::npos, out.find("Response http code: 0")) << out;
}

TEST_F(ReporterTest, HangingBackendIsBoundedByTheTimeout) {
    yqbackend::BackendResponse hang = yqbackend::BackendResponse::Json("{}");
    // bHang makes the server hold the request without answering, so only the client's timeout can
    // end SendEvent.
    hang.bHang = true;
    m_server.Answer(kReportPath, hang);
    auto done = std::async(std::launch::async, [this] { m_reporter->SendEvent("close_app"); });
    // 8 s is the request's bound; the margin is for a loaded machine.
    EXPECT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(40)));
    // Lets the held server thread finish. Waiting on done also keeps the lambda from outliving the
    // fixture's reporter.
    m_server.ReleaseHangs();
    done.wait();
}

TEST_F(ReporterTest, UploadsTheZippedLogAndDeletesTheArchive) {
    // The arguments are the root, the log file's name under root/log, and three values passed
    // through to the upload.
    ASSERT_TRUE(m_reporter->Init(Root().c_str(), "L.log", "3.8.0.2", "dev", "uid"));
    testing::internal::CaptureStdout();
    m_reporter->UploadLog();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::exists(m_env.Root() / "uploads/L.log.zip"));
    // The archive is removed from the log folder once the upload is done.
    EXPECT_FALSE(fs::exists(fs::path(Root()) / "log/L.log.zip"));
    EXPECT_NE(std::string::npos, out.find("Upload file success (e: " + Root() + "/log/L.log.zip).")) << out;
    const auto calls = parfait::CallRecord();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("CreateParfaitWrapper", calls.front());
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "DestroyParfaitEnvBuilder process=MivoraService"));
    // The last call uploads the archive by its path under Root(), with type 32.
    EXPECT_EQ("UploadCustomFile=" + Root() + "/log/L.log.zip;type=32", calls.back());
}

TEST_F(ReporterTest, FailedUploadStillDeletesTheArchive) {
    auto control = parfait::Control();
    control.bFail = true;
    parfait::SetControl(control);
    ASSERT_TRUE(m_reporter->Init(Root().c_str(), "L.log", "v", "d", "u"));
    testing::internal::CaptureStdout();
    m_reporter->UploadLog();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Upload file error")) << out;
    EXPECT_FALSE(fs::exists(fs::path(Root()) / "log/L.log.zip"));
    EXPECT_FALSE(fs::exists(m_env.Root() / "uploads/L.log.zip"));
}

TEST_F(ReporterTest, UploadLogWaitIsBoundedWhenNoCallbackComes) {
    m_env.SetBasic("UploadLogWaitMs", "300");
    auto control = parfait::Control();
    control.bNeverCallBack = true;
    parfait::SetControl(control);
    ASSERT_TRUE(m_reporter->Init(Root().c_str(), "L.log", "v", "d", "u"));
    auto done = std::async(std::launch::async, [this] { m_reporter->UploadLog(); });
    EXPECT_EQ(std::future_status::ready, done.wait_for(std::chrono::seconds(30)));
}

TEST_F(ReporterTest, RefusedLogParametersLeaveItUninitialised) {
    const std::vector<std::pair<std::string, std::string>> bad = {
        {Root(), "../x"}, {Root(), "a/b"}, {Root(), ""}, {Root(), ".."}, {"relative/root", "L.log"}, {"", "L.log"}};
    for (const auto &[root, name] : bad) {
        EXPECT_FALSE(m_reporter->Init(root.c_str(), name.c_str(), "v", "d", "u")) << root << " " << name;
    }
    testing::internal::CaptureStdout();
    m_reporter->UploadLog();
    EXPECT_EQ("The apm is not init (null).\n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(parfait::CallRecord().empty());
}

TEST_F(ReporterTest, NonAsciiRootWorks) {
    const fs::path config = m_env.Root() / "客户端";
    // Moves the config home, so the client's data folder becomes `<config>/Mivora` with a
    // non-ASCII path.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1); // put back by the fixture's environment
    const std::string root = (config / "Mivora").string();
    WriteFile(fs::path(root) / "log/日志.log", "日志");
    ASSERT_TRUE(m_reporter->Init(root.c_str(), "日志.log", "v", "d", "u"));
    m_reporter->UploadLog();
    EXPECT_TRUE(fs::exists(m_env.Root() / "uploads/日志.log.zip"));
}

// Only the client's own data folder is a root, however it is named (links
// followed); any other folder, one below it or a link out of it is refused
// with a line, and nothing is packed or sent.
TEST_F(ReporterTest, OnlyTheClientsDataFolderIsARoot) {
    const fs::path data = Root();
    // An alias that leads into the data folder should be accepted. The link "out" inside it leads
    // elsewhere and should be refused.
    fs::create_directory_symlink(data, m_env.Root() / "alias");
    fs::create_directory_symlink(m_env.Root() / "other", data / "out");
    WriteFile(m_env.Root() / "other/log/L.log", "another folder's log");
    WriteFile(data / "log/log/L.log", "a log below the data folder");
    const std::vector<std::pair<fs::path, bool>> cases = {
        {data, true},
        {data / "log/..", true},
        {m_env.Root() / "alias", true},
        {m_env.Root() / "other", false},
        {data / "out", false},
        {data / "log", false},
        {data.string() + "-missing", false},
        {"/var", false},
    };
    // Each case clears the record, captures output and ends with Uninit, so one case's Init cannot
    // carry into the next.
    for (const auto &[root, accepted] : cases) {
        SCOPED_TRACE(root.string());
        parfait::ClearCallRecord();
        testing::internal::CaptureStdout();
        EXPECT_EQ(accepted, m_reporter->Init(root.c_str(), "L.log", "v", "d", "u"));
        m_reporter->UploadLog();
        m_reporter->Uninit();
        const std::string out = testing::internal::GetCapturedStdout();
        const auto calls = parfait::CallRecord();
        std::vector<std::string> uploads;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(uploads),
                     [](const std::string &call) { return call.rfind("UploadCustomFile=", 0) == 0; });
        // Accepted roots, including the alias, give one upload whose path is under the real data
        // folder, with links resolved.
        if (accepted) {
            EXPECT_EQ(std::vector<std::string>{"UploadCustomFile=" + data.string() + "/log/L.log.zip;type=32"},
                      uploads);
        } else {
            EXPECT_TRUE(calls.empty());
            // The refusal line names the root as given, not as resolved.
            EXPECT_NE(std::string::npos,
                      out.find("Refused the root folder " + root.string() + ": not the client's data folder (-1)."))
                << out;
        }
    }
}

TEST(ZipFile, Table) {
    TempDir dir;
    WriteFile(dir.path() / "sub/file.txt", "content");
    const std::string zip = (dir.path() / "out.zip").string();
    // Empty source, empty target, a missing source and a target in a missing folder all fail. The
    // missing source must not leave the archive behind.
    EXPECT_FALSE(YqCom::ZipFile("", zip));
    EXPECT_FALSE(YqCom::ZipFile((dir.path() / "sub/file.txt").string(), ""));
    EXPECT_FALSE(YqCom::ZipFile((dir.path() / "missing.txt").string(), zip));
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_FALSE(YqCom::ZipFile((dir.path() / "sub/file.txt").string(), (dir.path() / "no/dir/out.zip").string()));

    ASSERT_TRUE(YqCom::ZipFile((dir.path() / "sub/file.txt").string(), zip));
    unzFile file = unzOpen64(zip.c_str());
    ASSERT_NE(nullptr, file);
    unz_global_info64 global{};
    unzGetGlobalInfo64(file, &global);
    EXPECT_EQ(1u, global.number_entry);
    char name[256] = {};
    unzGoToFirstFile(file);
    unzGetCurrentFileInfo64(file, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
    // The single entry is named by the file's base name, with no folder part.
    EXPECT_STREQ("file.txt", name);
    char content[32] = {};
    unzOpenCurrentFile(file);
    // The file held "content", which is 7 bytes.
    EXPECT_EQ(7, unzReadCurrentFile(file, content, sizeof content));
    EXPECT_STREQ("content", content);
    unzCloseCurrentFile(file);
    unzClose(file);
}
