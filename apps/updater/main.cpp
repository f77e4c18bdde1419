// YqUpdater: installs a downloaded update package ("update.zip" in the
// product's config folder) into the parent of its own folder, then starts
// the client ("Mivora") from its own folder again.

#include "UnPackZipToPath.h"
#include "YqAppSettings.h"
#include "YqOsProcess.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kUnpackAttempts = 5;
constexpr int kDefaultRetryDelayMs = 2000;
constexpr int kClientStartAttempts = 5;
constexpr int kClientStartPauseMs = 1000;

// Test seam: YQ_UPDATER_TEST_EXIT_AFTER_STEP=k ends the program at once, as
// a crash would, after the k-th change an update makes to the install.
constexpr int kTestExitCode = 86;
int g_exitAfterStep = -1;

void ExitAtStep(int steps) {
    if (steps == g_exitAfterStep) {
        _exit(kTestExitCode);
    }
}

void InstallTestSeam() {
    const char *value = std::getenv("YQ_UPDATER_TEST_EXIT_AFTER_STEP");
    if (value != nullptr && *value != '\0') {
        g_exitAfterStep = std::atoi(value);
        SetUpdateStepHook(ExitAtStep);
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
    InstallTestSeam();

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
    // The client starts whether or not the update went in; the package stays.
    return StartClient(client) ? 0 : 1;
}
