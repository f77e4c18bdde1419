#pragma once

// Processes on Linux, standing in for the Windows process functions:
//
//   Toolhelp snapshot / EnumProcesses  -> /proc, own user only
//   CreateProcess / ShellExecute        -> posix_spawn with an argument vector (never a shell)
//   OpenProcess + TerminateProcess      -> pidfd_open + pidfd_send_signal, own user only
//   WaitForSingleObject on a process    -> poll on a pidfd; waitpid for our own children
//   GetModuleFileName(nullptr)          -> /proc/self/exe
//   "*.exe" names                       -> plain Linux file names
//   "ping -n 1 host" for a round trip   -> a bounded non-blocking TCP connect, timed
//                                          (YqNetDetectLogic::ProbeTcpRtt); no program runs
//
// A process counts as ours when its real user id is ours. The current
// process is never ended.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace yqos {

struct ProcessEntry {
    pid_t pid = 0;
    std::string exeName; // file name of the executable, without folder
};

// Live (not zombie) processes of our own user in ascending pid order;
// false when /proc cannot be read.
bool ListOwnProcesses(std::vector<ProcessEntry> &out);

// Own processes whose executable file name equals name exactly (byte for
// byte, case-sensitive).
std::vector<pid_t> FindOwnProcesses(const std::string &exeName);

// True when pid is a live process of our own user.
bool IsOwnProcess(pid_t pid);

// Full path of the running executable; empty when unknown.
std::string CurrentExecutablePath();
// Its folder, without a trailing slash; empty when unknown.
std::string CurrentExecutableDir();

// Starts path with args (args[0] defaults to path) through posix_spawn. The
// child inherits no descriptor beyond stdin, stdout and stderr. Up to
// attempts tries with a short pause between them. With newSession the child
// leads a session of its own (detached from the caller's terminal and
// process group, as a hidden helper should be).
bool SpawnProgram(const std::string &path, const std::vector<std::string> &args, pid_t &pid, int attempts = 3,
                  bool newSession = false);

// Ends a process of ours that is not the current process: SIGTERM, and
// SIGKILL when it is still there after grace. Reaps it when it is our child.
// True when the process is gone afterwards.
bool EndOwnProcess(pid_t pid, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

// Waits until pid has ended, or until stop() returns true (polled every
// step). exitCode gets the exit status of our own child (0 otherwise, and
// 128 + signal for a child ended by a signal). False when it was stopped or
// the process could not be watched.
bool WaitProcessExit(pid_t pid, int &exitCode, const std::function<bool()> &stop = {},
                     std::chrono::milliseconds step = std::chrono::milliseconds(100));

} // namespace yqos
