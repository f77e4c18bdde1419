#pragma once

// Shared set-up of the helper-program tests: a private HOME, XDG config and
// runtime folder (0700) with an application file, and programs started with
// their output captured in a file.

#include "TempDir.h"
#include "YqOsProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace yqipctest {

inline std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::filesystem::path &path, const std::string &content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Sets HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR to folders of one temporary
// root for the object's life, and writes [Basic] of the application file.
class HelperEnv {
public:
    HelperEnv() {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const char *old = std::getenv(name);
            m_old.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        }
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(ConfigHome());
        std::filesystem::create_directories(RunDir());
        chmod(RunDir().c_str(), 0700);
        setenv("HOME", Home().c_str(), 1);
        setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", RunDir().c_str(), 1);
    }
    ~HelperEnv() {
        for (const auto &[name, value] : m_old) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    HelperEnv(const HelperEnv &) = delete;
    HelperEnv &operator=(const HelperEnv &) = delete;

    std::filesystem::path Root() const { return m_root.path(); }
    std::filesystem::path Home() const { return Root() / "home"; }
    std::filesystem::path ConfigHome() const { return Root() / "config"; }
    std::filesystem::path RunDir() const { return Root() / "run"; }

    void SetBasic(const std::string &key, const std::string &value) {
        m_basic[key] = value;
        std::string text = "[Basic]\n";
        for (const auto &[k, v] : m_basic) {
            text += k + "=" + v + "\n";
        }
        WriteFile(ConfigHome() / "Mivora/config/Applicaiton.ini", text);
    }

private:
    TempDir m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
    std::map<std::string, std::string> m_basic;
};

// Starts path with stdout and stderr going to outFile; 0 on failure.
inline pid_t SpawnCaptured(const std::string &path, const std::string &outFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char *> argv{const_cast<char *>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int ret = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return ret == 0 ? pid : 0;
}

// Waits (bounded) for our child to end; its exit code, or -1000 on time-out.
inline int WaitExit(pid_t pid, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int code = 0;
    const bool ended = yqos::WaitProcessExit(pid, code, [end] { return std::chrono::steady_clock::now() >= end; });
    if (!ended) {
        yqos::EndOwnProcess(pid);
        return -1000;
    }
    return code;
}

// A raw client socket, so that tests can send any packet.
class RawClient {
public:
    explicit RawClient(const std::string &path) {
        m_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { Close(); }
    bool Connected() const { return m_connected; }
    bool SendPacket(const std::string &bytes) {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    // Ends the connection for the server without closing the descriptor, so
    // another thread may call it while this one still holds the client.
    void HangUp() {
        if (m_fd >= 0) {
            shutdown(m_fd, SHUT_RDWR);
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

inline std::string BinDir() {
    return yqos::CurrentExecutableDir();
}

} // namespace yqipctest
