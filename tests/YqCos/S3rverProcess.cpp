/*
 * Runs the s3rver Node script as a child on loopback with port 0, so the server picks its own
 * port. The child's stdout and stderr share one pipe, which is read until the listening line
 * appears, and the port is parsed from that line. On any failure the port stays 0 and m_strError
 * holds the reason. The destructor sends SIGTERM, waits up to 10 s, then sends SIGKILL, and closes
 * the pipe. Object reads stored bytes straight from the server's data folder.
 */
#include "S3rverProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

extern char **environ;

namespace {

// Returns the first executable "node" in PATH order, skipping empty entries, and falls back to
// /usr/local/bin:/usr/bin when PATH is unset. Returns "" when none is found.
std::string FindNode() {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/node";
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

} // namespace

S3rverProcess::S3rverProcess(const std::string &bucket) : m_strBucket(bucket) {
    const std::string node = FindNode();
    const std::string script = YQ_S3RVER_SCRIPT;
    if (node.empty() || ::access(script.c_str(), R_OK) != 0) {
        m_strError = "node or " + script + " missing: run scripts/install-deps.sh";
        return;
    }
    int pipeFds[2];
    // dup2 clears close-on-exec on the child's stdout and stderr, so only those copies of the
    // write end reach the child.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_strError = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<std::string> args = {node, script, "-d", m_dir.str(),          "-a",  "127.0.0.1",
                                     "-p", "0",    "-s", "--configure-bucket", bucket};
    std::vector<char *> argv;
    for (auto &arg : args) {
        // The args strings must outlive posix_spawn, because argv points into them.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, node.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    m_nOutput = pipeFds[0];
    if (rc != 0) {
        m_pid = 0;
        m_strError = "spawn failed";
        return;
    }
    // Bounded wait for "S3rver listening on 127.0.0.1:PORT".
    const std::string marker = "listening on 127.0.0.1:";
    std::string output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        pollfd fd{m_nOutput, POLLIN, 0};
        // The 200 ms timeout lets the 60 s deadline be checked again even when no output arrives.
        if (::poll(&fd, 1, 200) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t n = ::read(m_nOutput, buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        output.append(buffer, static_cast<size_t>(n));
        const size_t at = output.find(marker);
        if (at != std::string::npos && output.find('\n', at) != std::string::npos) {
            m_nPort = static_cast<uint16_t>(std::atoi(output.c_str() + at + marker.size()));
            return;
        }
    }
    // Reached on EOF or timeout; the message carries all the output read so far.
    m_strError = "s3rver did not start: " + output;
}

S3rverProcess::~S3rverProcess() {
    // m_pid is 0 when the spawn failed, so nothing is signalled.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            ::usleep(20000);
        }
    }
    // The pipe is kept even when the spawn fails and is -1 only when pipe2 failed.
    if (m_nOutput >= 0) {
        ::close(m_nOutput);
    }
}

std::optional<std::string> S3rverProcess::Object(const std::string &key) const {
    // Its file store keeps "<dir>/<bucket>/<key folders>/<name>._S3rver_object".
    std::ifstream file(m_dir.str() + "/" + m_strBucket + "/" + key + "._S3rver_object", std::ios::binary);
    // A missing file gives nullopt, which keeps it apart from an empty object.
    if (!file) {
        return std::nullopt;
    }
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
