// Children of the browser process: started with posix_spawn and an argument
// vector, one end of a socket pair as descriptor 3 and nothing else inherited.
#include "BrowserValueCodec.h"
#include "ChannelIo.h"
#include "EngineMessages.h"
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

extern char **environ;

namespace browser_engine {

namespace {

constexpr int kChildChannelFd = 3;
constexpr int kChannelBufferBytes = 1024 * 1024;
// A child that closed its channel ends by itself within this.
constexpr auto kChildExitWait = std::chrono::milliseconds(2000);
// From SIGTERM to SIGKILL.
constexpr auto kKillGrace = std::chrono::milliseconds(1000);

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

ChildRecord *FindChild(EngineState &state, pid_t pid) {
    for (ChildRecord &child : state.children) {
        if (child.info.pid == pid) {
            return &child;
        }
    }
    return nullptr;
}

// Through the child's pidfd: a child already reaped gets nothing.
void SignalChild(pid_t pid, int signalNumber) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const ChildRecord *child = FindChild(state, pid);
    if (child != nullptr && !child->reaped && child->pidfd >= 0) {
        syscall(SYS_pidfd_send_signal, child->pidfd, signalNumber, nullptr, 0);
    }
}

bool Reaped(pid_t pid) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const ChildRecord *child = FindChild(state, pid);
    return child == nullptr || child->reaped;
}

// Collects the child when it has ended; true when this call did.
bool Reap(pid_t pid, int &status) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    ChildRecord *child = FindChild(state, pid);
    if (child == nullptr || child->reaped || waitpid(pid, &status, WNOHANG) != pid) {
        return false;
    }
    child->reaped = true;
    return true;
}

// SIGTERM now, SIGKILL when it is still there after the grace (IO thread).
void EndChild(pid_t pid) {
    SignalChild(pid, SIGTERM);
    CefPostDelayedTask(
        TID_IO,
        [pid] {
            if (!Reaped(pid)) {
                LOG(WARNING) << "Child " << pid << " did not end on SIGTERM; killing it";
                SignalChild(pid, SIGKILL);
            }
        },
        kKillGrace.count());
}

// IO thread: the child's pidfd turned readable, so it has ended.
void OnChildEnded(pid_t pid) {
    int status = 0;
    const bool reaped = Reap(pid, status);
    {
        EngineState &state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        ChildRecord *child = FindChild(state, pid);
        if (child != nullptr && child->reaped && child->pidfd >= 0) {
            close(child->pidfd); // no longer polled: the watch has fired
            child->pidfd = -1;
        }
    }
    if (reaped) {
        CefPostTask(TID_UI, [pid, status] { OnRendererEnded(pid, status); });
    }
}

// IO thread. The child is reaped through its pidfd here, never on the UI
// thread. A child that broke the protocol, or left so much waiting that it
// counts as unresponsive, is ended at once; one that only closed its channel
// gets the time to end by itself first.
void OnChannelClosed(pid_t pid, IoThread::CloseReason reason, const std::string &detail) {
    // Logged before the channel shows closed, so whoever sees it closed
    // finds the reason in the log.
    if (reason == IoThread::CloseReason::kBadFrame) {
        LOG(WARNING) << "Closed the channel of child " << pid << " after a bad frame; ending it";
    } else if (reason == IoThread::CloseReason::kUnresponsive) {
        LOG(WARNING) << "Closed the channel of child " << pid << " as unresponsive (" << detail << "); ending it";
    }
    int pidfd = -1;
    {
        EngineState &state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        ChildRecord *child = FindChild(state, pid);
        if (child != nullptr) {
            child->info.channelOpen = false;
            pidfd = child->reaped ? -1 : child->pidfd;
        }
    }
    if (reason != IoThread::CloseReason::kEnded) {
        EndChild(pid);
    } else {
        CefPostDelayedTask(
            TID_IO,
            [pid] {
                if (!Reaped(pid)) {
                    LOG(WARNING) << "Child " << pid << " closed its channel and goes on running; ending it";
                    EndChild(pid);
                }
            },
            kChildExitWait.count());
    }
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (pidfd >= 0 && state.io) {
        state.io->WatchProcess(pidfd, [pid] { OnChildEnded(pid); });
    }
}

// Before a message's arguments are decoded (IO thread): the renderer of an
// open browser sends only the engine's own messages; the engine's tests
// take what any other child sends; nobody else is heard.
bool MaySend(pid_t pid, const std::string &name) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const CefRefPtr<BrowserImpl> &browser : state.browsers) {
        if (browser->RendererPid() == pid) {
            return name.rfind(engine_messages::kPrefix, 0) == 0;
        }
    }
    return static_cast<bool>(state.messageSink);
}

// UI thread: to the browser whose renderer sent it, else to the sink.
void Route(pid_t pid, const CefRefPtr<CefProcessMessage> &message) {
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
}

// held counts the message against its child while it waits for the UI
// thread: the task lets both go once it has run.
void DeliverMessage(pid_t pid, CefRefPtr<CefProcessMessage> message, IoThread::Held held) {
    auto deliver = [pid, message, held]() mutable {
        Route(pid, message);
        message = nullptr;
        held.reset();
    };
    if (CefCurrentlyOn(TID_UI)) {
        // Read by the pump, which runs the queue next: no work to ask for.
        State().ui.Post(std::move(deliver), 0);
        return;
    }
    CefPostTask(TID_UI, std::move(deliver));
}

} // namespace

bool WaitChildUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int *status) {
    int pidfd = -1;
    {
        EngineState &state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        const ChildRecord *child = FindChild(state, pid);
        if (child == nullptr || child->reaped) {
            return true;
        }
        // A copy: the IO thread may close the child's own one meanwhile.
        pidfd = child->pidfd >= 0 ? fcntl(child->pidfd, F_DUPFD_CLOEXEC, 0) : -1;
    }
    if (pidfd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{pidfd, POLLIN, 0};
        poll(&entry, 1, int(std::max<int64_t>(0, left.count())));
        close(pidfd);
    }
    int waitStatus = 0;
    if (Reap(pid, waitStatus)) {
        if (status != nullptr) {
            *status = waitStatus;
        }
        return true;
    }
    return Reaped(pid);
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
    // Room for a frame of a few hundred KiB in one piece, so that neither side
    // waits for the other to read and wake it again in the middle of a message.
    for (const int end : ends) {
        setsockopt(end, SOL_SOCKET, SO_SNDBUF, &kChannelBufferBytes, sizeof kChannelBufferBytes);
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
    // Not reaped before this: the pid is still our child's.
    record.pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (record.pidfd >= 0) {
        fcntl(record.pidfd, F_SETFD, FD_CLOEXEC);
    } else {
        LOG(ERROR) << "No pidfd for child " << pid << ": " << std::strerror(errno);
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.children.push_back(record);
        if (state.io) {
            state.io->WatchChannel(
                ends[0],
                [pid](int, CefRefPtr<CefProcessMessage> message, IoThread::Held held) {
                    DeliverMessage(pid, message, std::move(held));
                },
                [pid](int, IoThread::CloseReason reason, const std::string &detail) {
                    OnChannelClosed(pid, reason, detail);
                },
                [pid](const std::string &name) { return MaySend(pid, name); });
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
        if (WaitChildUntil(pid, deadline, nullptr)) {
            continue;
        }
        LOG(WARNING) << "Child " << pid << " did not end; terminating it";
        SignalChild(pid, SIGTERM);
        if (!WaitChildUntil(pid, std::chrono::steady_clock::now() + kKillGrace, nullptr)) {
            SignalChild(pid, SIGKILL);
            WaitChildUntil(pid, std::chrono::steady_clock::now() + kKillGrace, nullptr);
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
        if (child.pidfd >= 0) {
            close(child.pidfd);
            child.pidfd = -1;
        }
    }
}

bool SendProcessMessage(pid_t pid, const CefRefPtr<CefProcessMessage> &message) {
    FrameScratch scratch;
    std::string &frame = scratch.Bytes();
    if (!browser_codec::EncodeMessage(message, frame)) {
        LOG(ERROR) << "Process message too large or too deep";
        return false;
    }
    // Queued: the IO thread writes it as the child reads, so no sender ever
    // waits for a child, and the engine's lock is held only for the queueing.
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const ChildRecord &child : state.children) {
        if (child.info.pid != pid || !child.info.channelOpen || child.fd < 0) {
            continue;
        }
        return state.io && state.io->Send(child.fd, frame);
    }
    return false;
}

void SetProcessMessageSink(std::function<void(pid_t, CefRefPtr<CefProcessMessage>)> sink) {
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.messageSink = std::move(sink);
}

} // namespace browser_engine
