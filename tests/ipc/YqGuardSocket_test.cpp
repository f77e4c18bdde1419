#include "Deadline.h"
#include "IpcTestEnv.h"
#include "YqCom.h"
#include "YqGuardSocket.h"
#include "YqWinGuardServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace yqipctest;

namespace {

std::string Record(uint16_t command, const std::string &payload, bool withZero = true) {
    std::string bytes(4, '\0');
    bytes += payload;
    if (withZero) {
        bytes.push_back('\0');
    }
    const auto length = static_cast<uint16_t>(bytes.size());
    bytes[0] = static_cast<char>(length & 0xff);
    bytes[1] = static_cast<char>(length >> 8);
    bytes[2] = static_cast<char>(command & 0xff);
    bytes[3] = static_cast<char>(command >> 8);
    return bytes;
}

class GuardSocketTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Init(YqCom::kGuardPipeName)); }
    std::string SocketPath() const { return (m_env.RunDir() / YqCom::kGuardPipeName).string(); }

    HelperEnv m_env;
    YqCom::YqWinGuardServer m_server;
};

} // namespace

// Packets carry one or more records; each is handed out on its own, bad
// packets and records are refused whole and the stream goes on after them.
TEST_F(GuardSocketTest, FramesRecordsAndRefusesBadOnes) {
    RawClient client(SocketPath());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(m_server.Connect()); // the client came first: at once

    std::string tooLong = Record(1, std::string(800, 'x'));
    std::string noZero = Record(1, std::string(10, 'y'), false);
    std::string badLength = Record(1, "abc");
    badLength[0] = 100; // claims more than the packet holds
    ASSERT_TRUE(client.SendPacket(Record(1, "R,L,1.0,dev,uid") + Record(3, "")));
    ASSERT_TRUE(client.SendPacket(tooLong));
    ASSERT_TRUE(client.SendPacket(noZero));
    ASSERT_TRUE(client.SendPacket(badLength));
    ASSERT_TRUE(client.SendPacket(Record(7, "seven")));
    ASSERT_TRUE(client.SendPacket(Record(2, "")));
    client.Close();

    bool quit = false;
    ASSERT_EQ(0, m_server.Read());
    YqCom::CommandRecord *record = m_server.Dispatch(nullptr, &quit);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, record->command);
    EXPECT_STREQ("R,L,1.0,dev,uid", record->payload);

    ASSERT_EQ(0, m_server.Read());
    EXPECT_EQ(3, m_server.Dispatch(nullptr, &quit)->command);
    EXPECT_FALSE(quit);

    ASSERT_EQ(0, m_server.Read()); // the three bad packets are skipped
    EXPECT_EQ(7, m_server.Dispatch(nullptr, &quit)->command);
    EXPECT_STREQ("seven", m_server.Dispatch(nullptr, &quit)->payload);

    ASSERT_EQ(0, m_server.Read());
    EXPECT_EQ(nullptr, m_server.Dispatch(nullptr, nullptr)); // CloseApp without quit
    EXPECT_NE(nullptr, m_server.Dispatch(nullptr, &quit));
    EXPECT_TRUE(quit);

    EXPECT_EQ(-1, m_server.Read()); // the client closed its end
    EXPECT_EQ(-1, m_server.Read()); // and stays gone
}

// A header with an empty payload is a record. A packet of no bytes is not:
// it is refused and the session goes on, also when the client's hang-up is
// already queued behind it (both read as 0 bytes; only the hang-up ends it).
TEST_F(GuardSocketTest, HeaderOnlyRecordsAndEmptyPackets) {
    struct Case {
        const char *name;
        std::vector<std::string> packets;
        bool hangUp;
        std::vector<std::pair<int, uint16_t>> reads; // Read's result, the command read
    };
    const std::string headerOnly = Record(3, "", false);
    const std::vector<Case> cases = {
        {"header only", {headerOnly, Record(2, "")}, false, {{0, 3}, {0, 2}}},
        {"empty packet", {Record(1, "a"), "", Record(2, "")}, false, {{0, 1}, {0, 2}}},
        {"empty packet before the hang-up", {Record(1, "a"), "", Record(2, "")}, true, {{0, 1}, {0, 2}, {-1, 0}}},
        {"empty packet, then the hang-up", {""}, true, {{-1, 0}}},
    };
    for (const auto &session : cases) {
        SCOPED_TRACE(session.name);
        RawClient client(SocketPath());
        ASSERT_TRUE(m_server.Connect());
        for (const auto &packet : session.packets) {
            ASSERT_TRUE(client.SendPacket(packet));
        }
        if (session.hangUp) {
            client.Close();
        }
        // A read that waits for a record that never comes fails the test
        // instead of holding it: the client hangs up at the bound.
        const yqtest::Deadline bound(std::chrono::seconds(20), [&client] { client.HangUp(); });
        bool quit = false;
        for (const auto &[result, command] : session.reads) {
            ASSERT_EQ(result, m_server.Read());
            if (result == 0) {
                const YqCom::CommandRecord *record = m_server.Dispatch(nullptr, &quit);
                EXPECT_EQ(command, record->command);
                EXPECT_STREQ(command == 1 ? "a" : "", record->payload);
            }
        }
    }
}

TEST_F(GuardSocketTest, CommandZeroEndsTheSession) {
    RawClient client(SocketPath());
    ASSERT_TRUE(m_server.Connect());
    ASSERT_TRUE(client.SendPacket(Record(0, "")));
    EXPECT_EQ(-1, m_server.Read());
}

TEST_F(GuardSocketTest, StopEndsAPendingConnect) {
    std::thread stopper([this] { m_server.Stop(); });
    EXPECT_FALSE(m_server.Connect());
    stopper.join();
}

TEST_F(GuardSocketTest, ClientSendsThroughTheLibrary) {
    std::unique_ptr<YqCom::IYqClient> client(getYqClientInstance());
    ASSERT_TRUE(client->Init(YqCom::kGuardPipeName));
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(m_server.Connect());
    YqCom::CommandRecord record{};
    const std::string payload = "a,b";
    record.command = YqCom::OpenApp;
    std::memcpy(record.payload, payload.c_str(), payload.size() + 1);
    record.length = static_cast<uint16_t>(YqCom::kCommandHeaderSize + payload.size() + 1);
    client->Send(&record);
    ASSERT_EQ(0, m_server.Read());
    EXPECT_STREQ("a,b", m_server.Dispatch(nullptr, nullptr)->payload);
    client->Close();
    client->Send(&record); // no socket: refused with a line, no signal
    EXPECT_EQ(-1, m_server.Read());
}

TEST(GuardSocketPaths, StaleSocketIsReplacedAndOpenFoldersRefused) {
    HelperEnv env;
    {
        YqCom::YqWinGuardServer first;
        ASSERT_TRUE(first.Init(YqCom::kGuardPipeName));
        // A killed service leaves its socket file behind.
        const std::string path = (env.RunDir() / YqCom::kGuardPipeName).string();
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        first.Close();
        ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr));
        close(fd);
    }
    YqCom::YqWinGuardServer second;
    EXPECT_TRUE(second.Init(YqCom::kGuardPipeName));
    second.Close();
    chmod(env.RunDir().c_str(), 0755);
    EXPECT_FALSE(second.Init(YqCom::kGuardPipeName));
    EXPECT_FALSE(second.Init("../escape"));
    std::unique_ptr<YqCom::IYqClient> client(getYqClientInstance());
    EXPECT_FALSE(client->Init(YqCom::kGuardPipeName)); // open folder: at once, no wait
    chmod(env.RunDir().c_str(), 0700);
}

// Only a socket left at the path is taken for a stale one and removed;
// anything else there stays as it was and the start fails.
TEST(GuardSocketPaths, OnlyAStaleSocketIsRemoved) {
    namespace fs = std::filesystem;
    const std::vector<std::pair<std::string, std::function<void(const fs::path &)>>> kinds = {
        {"socket",
         [](const fs::path &path) {
             const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
             ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr));
             close(fd); // nobody listens: what a killed service leaves
         }},
        {"file", [](const fs::path &path) { WriteFile(path, "keep"); }},
        {"link", [](const fs::path &path) { fs::create_symlink(path.parent_path() / "linked", path); }},
        {"folder", [](const fs::path &path) { fs::create_directory(path); }},
        {"fifo", [](const fs::path &path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); }},
    };
    for (const auto &[kind, make] : kinds) {
        SCOPED_TRACE(kind);
        HelperEnv env;
        const fs::path path = env.RunDir() / YqCom::kGuardPipeName;
        WriteFile(env.RunDir() / "linked", "keep");
        make(path);
        const fs::file_type type = fs::symlink_status(path).type();
        YqCom::YqWinGuardServer server;
        const bool started = server.Init(YqCom::kGuardPipeName);
        EXPECT_EQ(type == fs::file_type::socket, started);
        if (!started) {
            EXPECT_EQ(type, fs::symlink_status(path).type());
            EXPECT_EQ("keep", ReadFile(type == fs::file_type::regular ? path : env.RunDir() / "linked"));
        }
    }
}

// Another user reaching the socket (here through a folder opened up after
// the start) is refused by the server's peer check.
TEST(GuardSocketPeer, ClientOfAnotherUserIsRefused) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to switch a client to another user id";
    }
    HelperEnv env;
    YqCom::YqWinGuardServer server;
    ASSERT_TRUE(server.Init(YqCom::kGuardPipeName));
    const std::string path = (env.RunDir() / YqCom::kGuardPipeName).string();
    chmod(env.Root().c_str(), 0755);
    chmod(env.RunDir().c_str(), 0755);
    chmod(path.c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        RawClient client(path);
        _exit(client.Connected() && client.SendPacket(Record(1, "x")) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the other user could not reach the socket";
    EXPECT_FALSE(server.Connect());
    EXPECT_EQ(-1, server.Read());
}

TEST(StartProcess, StartsOnlyPresentProgramsInTheirOwnSession) {
    HelperEnv env;
    const std::string out = (env.Root() / "child.out").string();
    setenv("YQ_TEST_CHILD_OUT", out.c_str(), 1);
    std::unique_ptr<YqCom::IYqAppDispatch> dispatch(getYqAppDispatchInstance());

    testing::internal::CaptureStdout();
    dispatch->StartProcess("NoSuchProgram");
    dispatch->StartProcess("../bin/YqTestChild");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(std::filesystem::exists(out));

    dispatch->StartProcess("YqTestChild");
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
    int pid = 0;
    int ownSession = 0;
    std::istringstream(ReadFile(out)) >> pid >> ownSession;
    EXPECT_EQ(1, ownSession);
    // The starter collects it: no zombie stays behind.
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    unsetenv("YQ_TEST_CHILD_OUT");
}

TEST(SingleInstance, SecondHolderGetsTheException) {
    HelperEnv env;
    std::unique_ptr<YqCom::IYqAppDispatch> first(getYqAppDispatchInstance());
    ASSERT_NE(nullptr, first->AcquireSingleInstance());
    const pid_t child = fork();
    if (child == 0) {
        std::unique_ptr<YqCom::IYqAppDispatch> second(getYqAppDispatchInstance());
        try {
            second->AcquireSingleInstance();
        } catch (const std::runtime_error &e) {
            _exit(std::string(e.what()) == "Another instance is already running (-1)." ? 0 : 1);
        }
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(0, WEXITSTATUS(status));
    first->Release();
    EXPECT_NE(nullptr, first->AcquireSingleInstance());
}
