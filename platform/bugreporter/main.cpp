// Stand-in for the crash-reporter program: it starts beside the client, waits
// and ends when it is told to (SIGTERM or SIGINT) or when the process that
// started it has gone. It reports its start and end on stderr so that a
// reader of the client's output can follow it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}
} // namespace

int main() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const pid_t parent = getppid();
    std::fprintf(stderr, "YqBugReporter %d: watching %d\n", static_cast<int>(getpid()), static_cast<int>(parent));
    // Polled: a reporter must never outlive the client by more than a moment.
    while (g_stop == 0 && getppid() == parent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "YqBugReporter %d: %s\n", static_cast<int>(getpid()),
                 g_stop != 0 ? "told to end" : "client gone");
    return 0;
}
