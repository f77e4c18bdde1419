// Children of the browser process: started with posix_spawn and an argument
// vector, one end of a socket pair as descriptor 3 and nothing else inherited.
#include "BrowserValueCodec.h"
#include "ChannelIo.h"
#include "EngineState.h"
#include "YqOsProcess.h"
#include "cef_log.h"
#include "cef_task.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char **environ;

namespace browser_engine {

namespace {

constexpr int kChildChannelFd = 3;
constexpr auto kChildExitWait = std::chrono::milliseconds(2000);

CefRefPtr<CefCommandLine> ChildCommandLine(EngineState &state, const std::string &type) {
    std::string program;
    CefRefPtr<CefBrowserProcessHandler> handler;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        program = state.settings.browser_subprocess_path.ToString();
        handler = state.handler;
    }
    if (program.empty()) {
        program = yqos::CurrentExecutablePath();
    }
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->SetProgram(CefString(program));
    if (handler) {
        handler->OnBeforeChildProcessLaunch(commandLine);
    }
    commandLine->AppendSwitchWithValue("type", CefString(type));
    commandLine->AppendSwitchWithValue("yq-channel-fd", CefString(std::to_string(kChildChannelFd)));
    const std::string logFile = LogFile();
    if (!logFile.empty()) {
        commandLine->AppendSwitchWithValue("log-file", CefString(logFile));
    }
    commandLine->AppendSwitchWithValue("log-severity", CefString(std::to_string(LogSeverity())));
    return commandLine;
}

bool Spawn(const std::vector<std::string> &argv, int childEnd, pid_t &pid) {
    std::vector<char *> words;
    for (const std::string &word : argv) {
        words.push_back(const_cast<char *>(word.c_str()));
    }
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, kChildChannelFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kChildChannelFd + 1);
    const int rc = posix_spawn(&pid, words[0], &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        LOG(ERROR) << "Cannot start the child process " << argv[0] << ": " << std::strerror(rc);
        return false;
    }
    return true;
}

void OnChannelClosed(pid_t pid, bool badFrame) {
    {
        EngineState &state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (ChildRecord &child : state.children) {
            if (child.info.pid == pid) {
                child.info.channelOpen = false;
            }
        }
    }
    if (badFrame) {
        LOG(WARNING) << "Closed the channel of child " << pid << " after a bad frame";
    }
    CefPostTask(TID_UI, [pid] { OnRendererChannelClosed(pid); });
}

void DeliverMessage(pid_t pid, CefRefPtr<CefProcessMessage> message) {
    CefPostTask(TID_UI, [pid, message] {
        if (RouteRendererMessage(pid, message)) {
            return;
        }
        std::function<void(pid_t, CefRefPtr<CefProcessMessage>)> sink;
        {
            EngineState &state = State();
            std::lock_guard<std::mutex> lock(state.mutex);
            sink = state.messageSink;
        }
        if (sink) {
            sink(pid, message);
        } else {
            LOG(VERBOSE) << "Process message " << message->GetName().ToString() << " from " << pid << " unhandled";
        }
    });
}

bool Reaped(pid_t pid) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const ChildRecord &child : state.children) {
        if (child.info.pid == pid) {
            return child.reaped;
        }
    }
    return false;
}

void MarkReaped(pid_t pid) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (ChildRecord &child : state.children) {
        if (child.info.pid == pid) {
            child.reaped = true;
        }
    }
}

} // namespace

bool WaitChildUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int *status) {
    if (Reaped(pid)) {
        return true;
    }
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{pidfd, POLLIN, 0};
        poll(&entry, 1, int(std::max<int64_t>(0, left.count())));
        close(pidfd);
    }
    int waitStatus = 0;
    if (waitpid(pid, &waitStatus, WNOHANG) != pid) {
        return false;
    }
    MarkReaped(pid);
    if (status != nullptr) {
        *status = waitStatus;
    }
    return true;
}

pid_t LaunchChild(const std::string &type) {
    EngineState &state = State();
    if (!state.running.load()) {
        return 0;
    }
    const CefRefPtr<CefCommandLine> commandLine = ChildCommandLine(state, type);
    std::vector<std::string> argv;
    commandLine->GetArgv(argv);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        LOG(ERROR) << "Cannot make a channel: " << std::strerror(errno);
        return 0;
    }
    // The child's end must not already be descriptor 3, or dup2 would keep close-on-exec.
    int childEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    close(ends[1]);
    pid_t pid = 0;
    const bool started = childEnd >= 0 && Spawn(argv, childEnd, pid);
    if (childEnd >= 0) {
        close(childEnd);
    }
    if (!started) {
        close(ends[0]);
        return 0;
    }
    ChildRecord record;
    record.info.pid = pid;
    record.info.type = type;
    record.info.argv = argv;
    record.info.channelOpen = true;
    record.fd = ends[0];
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.children.push_back(record);
        if (state.io) {
            state.io->WatchChannel(
                ends[0], [pid](int, CefRefPtr<CefProcessMessage> message) { DeliverMessage(pid, message); },
                [pid](int, bool badFrame) { OnChannelClosed(pid, badFrame); });
        }
    }
    LOG(INFO) << "Started child " << pid << " of type " << type;
    return pid;
}

void EndChildren() {
    EngineState &state = State();
    std::vector<pid_t> pids;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (ChildRecord &child : state.children) {
            if (child.fd >= 0) {
                shutdown(child.fd, SHUT_RDWR); // the child reads end of file and ends
            }
            child.info.channelOpen = false;
            pids.push_back(child.info.pid);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + kChildExitWait;
    for (pid_t pid : pids) {
        if (!WaitChildUntil(pid, deadline, nullptr)) {
            LOG(WARNING) << "Child " << pid << " did not end; terminating it";
            yqos::EndOwnProcess(pid);
        }
    }
}

void CloseChannels() {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (ChildRecord &child : state.children) {
        if (child.fd >= 0) {
            close(child.fd);
            child.fd = -1;
        }
    }
}

bool SendProcessMessage(pid_t pid, const CefRefPtr<CefProcessMessage> &message) {
    std::string frame;
    if (!browser_codec::EncodeMessage(message, frame)) {
        LOG(ERROR) << "Process message too large or too deep";
        return false;
    }
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const ChildRecord &child : state.children) {
        if (child.info.pid != pid || !child.info.channelOpen || child.fd < 0) {
            continue;
        }
        return SendFrame(child.fd, frame);
    }
    return false;
}

void SetProcessMessageSink(std::function<void(pid_t, CefRefPtr<CefProcessMessage>)> sink) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.messageSink = std::move(sink);
}

} // namespace browser_engine
