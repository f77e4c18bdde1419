// YqUpdater: installs a downloaded update package ("update.zip" in the
// product's config folder) into the parent of its own folder, then starts
// the client ("Mivora") from its own folder again. Runs on one install
// take turns.

#include "UnPackZipToPath.h"
#include "UpdateLock.h"
#include "YqAppSettings.h"
#include "YqOsProcess.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kUnpackAttempts = 5;
constexpr int kDefaultRetryDelayMs = 2000;
constexpr int kClientStartAttempts = 5;
constexpr int kClientStartPauseMs = 1000;

// A run that finds another one at work waits this long for it to end.
constexpr std::chrono::milliseconds kLockWait = std::chrono::minutes(10);

// Test seams, after the k-th change this process makes to the install:
// YQ_UPDATER_TEST_EXIT_AFTER_STEP=k ends the program at once, as a crash
// would; YQ_UPDATER_TEST_STOP_AFTER_STEP=k stops it (SIGSTOP) until it is
// let go on. YQ_UPDATER_TEST_LOCK_WAIT_MS=n waits n ms for another run
// instead of kLockWait.
constexpr int kTestExitCode = 86;
int g_exitAfterStep = -1;
int g_stopAfterStep = -1;
std::chrono::milliseconds g_lockWait = kLockWait;

void AtStep(int steps) {
    if (steps == g_exitAfterStep) {
        _exit(kTestExitCode);
    }
    if (steps == g_stopAfterStep) {
        g_stopAfterStep = -1; // once: the count may be reported again before the next change
        raise(SIGSTOP);
    }
}

int IntFromEnv(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : -1;
}

void InstallTestSeams() {
    g_exitAfterStep = IntFromEnv("YQ_UPDATER_TEST_EXIT_AFTER_STEP");
    g_stopAfterStep = IntFromEnv("YQ_UPDATER_TEST_STOP_AFTER_STEP");
    const int lockWaitMs = IntFromEnv("YQ_UPDATER_TEST_LOCK_WAIT_MS");
    if (lockWaitMs >= 0) {
        g_lockWait = std::chrono::milliseconds(lockWaitMs);
    }
    if (g_exitAfterStep >= 0 || g_stopAfterStep >= 0) {
        SetUpdateStepHook(AtStep);
    }
}

bool StartClient(const std::string &clientPath) {
    for (int attempt = 0; attempt < kClientStartAttempts; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kClientStartPauseMs));
        }
        pid_t pid = 0;
        if (yqos::SpawnProgram(clientPath, {clientPath}, pid, 1)) {
            return true;
        }
        fprintf(stderr, "YqUpdater, start client(%s) failed\n", clientPath.c_str());
    }
    return false;
}

void Install(const std::string &package, const std::string &target) {
    // An update that a crash cut short is finished or taken back before
    // anything else, also when no package waits.
    FinishInterruptedUpdate(target);

    const int delayMs = YqCom::YqAppSettings::BasicPositive("UpdaterRetryDelayMs", kDefaultRetryDelayMs);
    for (int attempt = 0; attempt < kUnpackAttempts; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (UnPackZipToPath(package, target, "")) {
            break;
        }
    }
}

} // namespace

int main() {
    const std::string configHome = YqCom::YqAppSettings::ConfigHome();
    const std::string ownFolder = yqos::CurrentExecutableDir();
    if (configHome.empty() || ownFolder.empty()) {
        fprintf(stderr, "YqUpdater, no config or program folder\n");
        return 1;
    }
    const std::string package = configHome + "/Mivora/update.zip";
    const std::string target = ownFolder == "/" ? ownFolder : ownFolder + "/..";
    const std::string client = ownFolder + "/Mivora";
    InstallTestSeams();

    // Held until the program ends, recovery included.
    UpdateLock lock(target);
    const UpdateLock::Result locked = lock.Acquire(g_lockWait);
    if (locked == UpdateLock::Result::kBusy) {
        return 1; // the run at work starts the client when it is done
    }
    if (locked == UpdateLock::Result::kHeld) {
        Install(package, target);
    }
    // The client starts whether or not the update went in; the package stays.
    return StartClient(client) ? 0 : 1;
}
