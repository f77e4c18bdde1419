/*
 * End-to-end tests of the MivoraService program. Each session gets a ServiceRun: its own
 * environment, a local HTTPS backend that answers the report path with code 0, and a log kept in a
 * data folder that is reached through a link whose name has a blank. The test starts the service,
 * sends command records over the guard socket and waits for the service to exit. It then checks
 * three things: the kpi_key of each report in order, the ZIP left in the upload folder (read back
 * with ReadZip), and lines in the service's captured output. Further tests cover a second
 * instance, a lock that cannot be made, and a starter that ends first.
 */
#include "BackendServer.h"
#include "IpcTestEnv.h"
#include "YqCom.h"

#include <gtest/gtest.h>
#include <json11.hpp>
#include <unzip.h>

#include <sys/wait.h>

#include <cstring>
#include <memory>

using namespace yqipctest;

namespace {

// Route serves this path, and EventKeys reads back the requests that reached it.
const char *const kReportPath = "/report/alive_information";

struct Packet {
    std::vector<std::pair<uint16_t, std::string>> records;
};

// Keeps only the first length bytes of the record, so records can be appended one after another
// into one packet. The payload and its zero have to fit in record.payload. Example: payload "ab"
// gives length kCommandHeaderSize + 3.
std::string Bytes(uint16_t command, const std::string &payload) {
    YqCom::CommandRecord record{};
    record.command = command;
    std::memcpy(record.payload, payload.c_str(), payload.size() + 1);
    record.length = static_cast<uint16_t>(YqCom::kCommandHeaderSize + payload.size() + 1);
    return std::string(reinterpret_cast<const char *>(&record), record.length);
}

// The entries of a ZIP archive: name -> content.
std::map<std::string, std::string> ReadZip(const std::string &path) {
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(path.c_str());
    // A missing or unreadable archive yields an empty map, which fails the single-entry check in
    // the caller.
    if (zip == nullptr) {
        return entries;
    }
    for (int ret = unzGoToFirstFile(zip); ret == UNZ_OK; ret = unzGoToNextFile(zip)) {
        char name[512] = {};
        unz_file_info64 info{};
        // Names are cut to 511 bytes. Each entry is read at the uncompressed size its header
        // declares, and a repeated name keeps the last content.
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0);
        std::string content(info.uncompressed_size, '\0');
        unzOpenCurrentFile(zip);
        unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        entries[name] = content;
    }
    unzClose(zip);
    return entries;
}

// One service run against the local backend, with its own folders.
class ServiceRun {
public:
    ServiceRun() {
        // The settings point the service's reports at the local backend and its crash uploads at
        // UploadDir.
        m_env.SetBasic("ReportHost", m_server.HttpsHost("report.yq.localhost"));
        m_env.SetBasic("CaBundle", m_server.CaFile());
        m_env.SetBasic("CrashUploadDir", UploadDir().string());
        m_env.SetBasic("UploadLogWaitMs", "30000");
        m_server.Route(kReportPath, [](const yqbackend::BackendRequest &) {
            return yqbackend::BackendResponse::Json(R"({"code": 0, "msg": "ok"})");
        });
        // The client's data folder, reached through a link whose name has a blank.
        std::filesystem::create_directories(m_env.ConfigHome() / "Mivora");
        // LogRoot is a link to ConfigHome/Mivora. The accepted root is therefore inside the data
        // folder only once the link is resolved.
        std::filesystem::create_directory_symlink(m_env.ConfigHome() / "Mivora", LogRoot());
        WriteFile(LogRoot() / "log" / "L.log", m_strLog);
        // A second log outside the data folder, used by the "$OTHER" case, which must be refused.
        WriteFile(OtherRoot() / "log" / "L.log", "another folder's log\n");
    }

    // Each start writes to its own numbered output file, so Output(1) is the second start's
    // output.
    pid_t Start() { return SpawnCaptured(BinDir() + "/MivoraService", OutFile(m_nRuns++)); }

    std::filesystem::path UploadDir() const { return m_env.Root() / "uploads"; }
    std::filesystem::path LogRoot() const { return m_env.Root() / "client root"; }
    std::filesystem::path OtherRoot() const { return m_env.Root() / "elsewhere"; }
    std::string OutFile(int run) const { return (m_env.Root() / ("service" + std::to_string(run) + ".out")).string(); }
    std::string Output(int run = 0) const { return ReadFile(OutFile(run)); }
    std::string OpenPayload(const std::string &logName = "L.log") const { return OpenPayloadAt(LogRoot(), logName); }
    std::string OpenPayloadAt(const std::filesystem::path &root, const std::string &logName = "L.log") const {
        return root.string() + "," + logName + ",3.8.0.2,device-1,user-1";
    }
    const std::string &LogText() const { return m_strLog; }

    std::vector<std::string> EventKeys() const {
        std::vector<std::string> keys;
        for (const auto &request : m_server.RequestsFor(kReportPath)) {
            std::string err;
            // A body that does not parse gives a null Json, so its key reads as an empty string.
            // Keys come back in the order the backend received them.
            keys.push_back(json11::Json::parse(request.strBody, err)["kpi_key"].string_value());
        }
        return keys;
    }

    // Public, so that tests can reach RunDir, Root and the backend's requests directly.
    HelperEnv m_env;
    yqbackend::BackendServer m_server;

private:
    std::string m_strLog = "log line one\nlog line two\n";
    int m_nRuns = 0;
};

// A client of the library connected to the service.
std::unique_ptr<YqCom::IYqClient> ConnectClient() {
    std::unique_ptr<YqCom::IYqClient> client(getYqClientInstance());
    // The service may still be starting under load: Init's own wait is the bound.
    if (!client->Init(YqCom::kGuardPipeName) || !client->Connect()) {
        return nullptr;
    }
    return client;
}

struct SessionCase {
    const char *name;
    // Each inner vector is one packet of (command, payload) records. An empty inner vector sends a
    // packet with no bytes at all.
    std::vector<std::vector<std::pair<uint16_t, std::string>>> packets; // "$P" = OpenApp payload, {} = no bytes
    bool closeWithoutCloseApp;
    std::vector<std::string> keys;
    bool uploaded;
    std::vector<std::string> outputLines;
};

} // namespace

TEST(GuardService, SessionsEndToEnd) {
    const std::string P = "$P";
    // In the expected keys, command 1 reports open_app and command 2 reports close_app. An upload
    // happens only when an open was accepted before the session ended.
    const std::vector<SessionCase> cases = {
        {"open and close", {{{1, P}}, {{2, ""}}}, false, {"open_app", "close_app"}, true, {"Upload file success"}},
        {"client gone", {{{1, P}}}, true, {"open_app", "abnormal_exit"}, true, {"Upload file success"}},
        {"close only", {{{2, ""}}}, false, {"close_app"}, false, {"The apm is not init (null)."}},
        {"trailing comma",
         {{{1, P + ","}}, {{2, ""}}},
         false,
         {"open_app", "close_app"},
         false,
         {"The apm is not init (null)."}},
        {"both in one packet", {{{1, P}, {2, ""}}}, false, {"open_app", "close_app"}, true, {"Upload file success"}},
        {"command 3 ignored", {{{3, "x"}}, {{2, ""}}}, false, {"close_app"}, false, {"The apm is not init (null)."}},
        {"log name leaves its folder",
         {{{1, "$BAD"}}, {{2, ""}}},
         false,
         {"open_app", "close_app"},
         false,
         {"Refused the log parameters (-1).", "The apm is not init (null)."}},
        {"root outside the data folder",
         {{{1, "$OTHER"}}, {{2, ""}}},
         false,
         {"open_app", "close_app"},
         false,
         {"Refused the root folder ", "The apm is not init (null)."}},
        {"empty packet refused, session goes on",
         {{{1, P}}, {}, {{2, ""}}},
         false,
         {"open_app", "close_app"},
         true,
         {"Refused an empty command packet (-1).", "Upload file success"}},
    };
    for (const auto &session : cases) {
        SCOPED_TRACE(session.name);
        // A fresh ServiceRun per case, so folders, uploads and backend requests never carry over
        // between sessions.
        ServiceRun run;
        const pid_t pid = run.Start();
        ASSERT_GT(pid, 0);
        // The records go through a raw socket so that one packet can carry
        // several; the library's client is used in the other tests.
        const auto socketPath = run.m_env.RunDir() / YqCom::kGuardPipeName;
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socketPath); }));
        RawClient raw(socketPath.string());
        ASSERT_TRUE(raw.Connected());
        for (const auto &packet : session.packets) {
            std::string bytes;
            for (const auto &[command, payload] : packet) {
                // Placeholders are filled from this run's folders. "$P," comes from P + "," and
                // adds a sixth, empty field; "$BAD" uses the log name "../x".
                const std::string text = payload == "$P"       ? run.OpenPayload()
                                         : payload == "$P,"    ? run.OpenPayload() + ","
                                         : payload == "$BAD"   ? run.OpenPayload("../x")
                                         : payload == "$OTHER" ? run.OpenPayloadAt(run.OtherRoot())
                                                               : payload;
                bytes += Bytes(command, text);
            }
            raw.SendPacket(bytes); // several records may share one packet
        }
        if (session.closeWithoutCloseApp) {
            // With no CloseApp sent, only the hang-up ends the session, and the expected key is
            // then abnormal_exit.
            raw.Close(); // like a killed client: the socket just closes
        }
        // Refused parameters do not make the service fail: every case expects exit status 0.
        EXPECT_EQ(0, WaitExit(pid));
        EXPECT_EQ(session.keys, run.EventKeys());

        // The upload is named after the log plus ".zip". The ZIP made next to the log must be gone
        // afterwards, while the log itself stays.
        const auto zipName = std::string("L.log.zip");
        const auto uploaded = run.UploadDir() / zipName;
        EXPECT_EQ(session.uploaded, std::filesystem::exists(uploaded));
        if (session.uploaded) {
            const auto entries = ReadZip(uploaded.string());
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(run.LogText(), entries.at("L.log"));
            EXPECT_FALSE(std::filesystem::exists(run.LogRoot() / "log" / zipName)); // deleted at the source
            EXPECT_TRUE(std::filesystem::exists(run.LogRoot() / "log" / "L.log"));  // the log stays
        }
        const std::string output = run.Output();
        for (const auto &line : session.outputLines) {
            EXPECT_NE(std::string::npos, output.find(line)) << output;
        }
        // Every case, refused or not, must reach the service's exit line.
        EXPECT_NE(std::string::npos, output.find("The server is exits (mivora.deamon.service).")) << output;
    }
}

TEST(GuardService, SecondServiceRefusedAndFirstGoesOn) {
    ServiceRun run;
    const pid_t first = run.Start();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(run.m_env.RunDir() / YqCom::kGuardPipeName); }));
    // Started only once the first service's socket exists, so the first one already holds its
    // lock.
    const pid_t second = run.Start();
    ASSERT_GT(second, 0);
    EXPECT_EQ(255, WaitExit(second));
    EXPECT_NE(std::string::npos,
              run.Output(1).find("Failed to start service (e: Another instance is already running (-1).)"))
        << run.Output(1);

    auto client = ConnectClient();
    ASSERT_NE(nullptr, client);
    YqCom::CommandRecord close{};
    close.command = YqCom::CloseApp;
    // Header plus one byte for the empty payload's zero, which the zero-initialised record already
    // holds.
    close.length = YqCom::kCommandHeaderSize + 1;
    client->Send(&close);
    EXPECT_EQ(0, WaitExit(first));
}

// Without its lock the service would run unprotected: a lock that cannot
// be made (its folder lies below a plain file, which holds for root too)
// ends the start as a lock held elsewhere does.
TEST(GuardService, LockThatCannotBeMadeFailsTheStart) {
    ServiceRun run;
    WriteFile(run.m_env.Root() / "plain", "");
    // The spawned service inherits this variable, so its run folder lies below a plain file and
    // cannot be created.
    setenv("XDG_RUNTIME_DIR", (run.m_env.Root() / "plain/run").c_str(), 1);
    const pid_t pid = run.Start();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(255, WaitExit(pid));
    const std::string output = run.Output();
    EXPECT_NE(std::string::npos, output.find("Failed to start service (e: Another instance is already running (-1).)"))
        << output;
    // The start must stop at the lock, before the socket server is set up.
    EXPECT_EQ(std::string::npos, output.find("Init named pipe server error")) << output;
}

TEST(GuardService, EndsWhenItsStarterEndsBeforeTheClient) {
    ServiceRun run;
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const std::string path = BinDir() + "/MivoraService";
    const std::string out = run.OutFile(0);
    // The starter forks the service, passes its pid back through the pipe and exits at once, so
    // the service is not a child of the test.
    const pid_t starter = fork();
    if (starter == 0) {
        const pid_t service = SpawnCaptured(path, out);
        [[maybe_unused]] const ssize_t n = write(fds[1], &service, sizeof service);
        _exit(0);
    }
    close(fds[1]);
    pid_t service = 0;
    ASSERT_EQ(static_cast<ssize_t>(sizeof service), read(fds[0], &service, sizeof service));
    close(fds[0]);
    int status = 0;
    // Reaping the starter here means only the service is left running, still waiting for a client.
    ASSERT_EQ(starter, waitpid(starter, &status, 0));
    ASSERT_GT(service, 0);
    // Not our child: watch it through /proc until it is gone.
    EXPECT_TRUE(WaitUntil([&] { return !yqos::IsOwnProcess(service); }, 60000));
    EXPECT_NE(std::string::npos, run.Output().find("The starter of the service has ended")) << run.Output();
    // No client ever opened a session, so nothing may be reported.
    EXPECT_TRUE(run.EventKeys().empty());
}
