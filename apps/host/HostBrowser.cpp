/*
 * Sets up and runs the host's browser engine. The constructor copies the program's arguments.
 * Start writes the log path, render subprocess path and bridge name into the config, hands the
 * config to YqCefManager and initialises the engine with those arguments. Stop uninitialises the
 * engine only after a successful Start.
 */
#include "HostBrowser.h"

#include "YqCefManager.h"
#include "YqLog.h"

#include <QCoreApplication>
#include <QDir>

#include <util/bmem.h>
#include <util/platform.h>

#include <cstdio>
#include <ctime>

namespace {

// "cef_<yyyy-mm-dd-hh-mm-ss>.log", the name the log folder's clean-up knows.
std::string CefLogName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    // tm_year counts from 1900 and tm_mon from zero, hence the two corrections; every field is
    // zero-padded to a fixed width.
    std::snprintf(name, sizeof name, "cef_%04d-%02d-%02d-%02d-%02d-%02d.log", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

std::string LogFolderPath(const std::string &name) {
    char *path = os_get_config_path_ptr(("Mivora/log/" + name).c_str());
    // A null path from the platform call gives an empty log path.
    const std::string result = path != nullptr ? path : "";
    bfree(path);
    return result;
}

} // namespace

HostBrowser::HostBrowser() {
    for (const QString &arg : QCoreApplication::arguments()) {
        m_args.push_back(arg.toStdString());
    }
}

bool HostBrowser::Start() {
    const std::string name = CefLogName();
    m_config.SetCefLogFilePath(QString::fromStdString(LogFolderPath(name)));
    m_config.setBrowserSubProcessPath(QDir(QCoreApplication::applicationDirPath()).filePath("YqCefRender"));
    // The platform's pages find the bridge under this name.
    m_config.setBridgeObjectName("RaRuzuDER");
    YqLog::GetInstance()->SetCurrentCefLog(name);
    YqCefManager::GetInstance()->SetCefConfig(&m_config);

    // argv points into the buffers of m_args and ends with a null entry, so m_args must stay
    // unchanged while the engine uses it. The count passed to Initialize leaves out the null
    // entry.
    std::vector<char *> argv;
    for (std::string &arg : m_args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    m_bStarted = YqCefManager::GetInstance()->Initialize(int(m_args.size()), argv.data());
    std::printf(m_bStarted ? "[host] browser engine up\n" : "[host] browser engine failed\n");
    std::fflush(stdout);
    return m_bStarted;
}

void HostBrowser::Stop() {
    if (!m_bStarted) {
        return;
    }
    YqCefManager::GetInstance()->UnInitialize();
    m_bStarted = false;
    std::printf("[step] StopBrowserEngine: done\n");
    std::fflush(stdout);
}
