#pragma once

// Runs the render child program (or its test parent) as a real process with
// its stderr in a file, a chosen working folder and environment additions,
// and waits for it with a generous bound.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace render_test {

inline std::string ProgramDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

inline std::string RenderProgram() {
    return ProgramDir() + "/YqCefRender";
}

inline std::string ReadText(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The message of an engine log line ("[pid:tid:SEVERITY:file(line)] text").
inline std::string Message(const std::string &line) {
    const size_t end = line.find("] ");
    return end == std::string::npos ? line : line.substr(end + 2);
}

struct SpawnOptions {
    std::vector<std::string> args;          // program first
    std::map<std::string, std::string> env; // added to (or replacing in) ours
    std::string workDir;                    // "" = ours
    std::filesystem::path errFile;          // stderr (and stdout unless outFd)
    int outFd = -1;                         // stdout when >= 0
    int channelFd = -1;                     // becomes descriptor 3 when >= 0
};

inline pid_t Spawn(const SpawnOptions &options) {
    std::vector<std::string> envText;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (options.env.count(entry.substr(0, entry.find('='))) == 0) {
            envText.push_back(entry);
        }
    }
    for (const auto &[name, value] : options.env) {
        envText.push_back(name + "=" + value);
    }
    std::vector<char *> envp, argv;
    for (std::string &entry : envText) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = options.args;
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, options.errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (options.outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.outFd, 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    if (options.channelFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.channelFd, 3);
    }
    if (!options.workDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Waits up to limitMs for our child pid; its wait status, or -1 when it did
// not end in time (it is then killed and reaped).
inline int WaitStatus(pid_t pid, int limitMs = 30000) {
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        poll(&entry, 1, limitMs);
        close(pidfd);
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        return status;
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

struct RunResult {
    int exitCode = -1; // -1: did not end normally in time
    std::vector<std::string> messages;
};

// Runs the program to its end.
inline RunResult RunToEnd(SpawnOptions options) {
    RunResult result;
    const pid_t pid = Spawn(options);
    if (pid <= 0) {
        return result;
    }
    const int status = WaitStatus(pid);
    if (status >= 0 && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    for (const std::string &line : Lines(ReadText(options.errFile))) {
        result.messages.push_back(Message(line));
    }
    return result;
}

} // namespace render_test
