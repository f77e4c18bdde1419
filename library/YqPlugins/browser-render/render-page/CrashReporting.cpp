/*
 * Sets up crash reporting for the child: Setup finds the dump folder and the handler path, creates
 * the crash client and starts the handler. Release, also run by the destructor, frees the client
 * and clears the pointer, so a second call does nothing.
 */
#include "CrashReporting.h"

#include "YqCrashStandIn.h"
#include "cef_log.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

// A note sink that drops every note from the crash server.
void IgnoreCrashServerNote(const char *, const char *) {}

} // namespace

CrashReporting::~CrashReporting() {
    Release();
}

std::string CrashReporting::DumpFolder() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored: with HOME=/home/u and no usable XDG_CONFIG_HOME the
    // result is /home/u/.config/Mivora/cef_crash.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else {
        return std::string();
    }
    return base + "/Mivora/cef_crash";
}

std::string CrashReporting::HandlerPath() {
    std::error_code ec;
    // /proc/self/exe names the running program whatever the working folder is.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) {
        return std::string();
    }
    return (self.parent_path() / "parfait_crash_handler").string();
}

void CrashReporting::Setup() {
    const std::string dumps = DumpFolder();
    if (!dumps.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dumps, ec); // a failure only costs the dumps
    }
    const std::string handler = HandlerPath();
    m_client = CreateParfaitWrapper();
    if (m_client == nullptr) {
        return;
    }
    // Empty paths are passed on as empty strings rather than skipped.
    const bool started = parfait::ParfaitWrapperBase::InitCrashServerOnWinEarly(handler.c_str(), dumps.c_str(), false,
                                                                                &IgnoreCrashServerNote);
    LOG(INFO) << "Parfait Init Ret: " << (started ? 1 : 0);
}

void CrashReporting::Release() {
    if (m_client != nullptr) {
        DestroyParfaitWrapper(&m_client);
        m_client = nullptr;
    }
}
