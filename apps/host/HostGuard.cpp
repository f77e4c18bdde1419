/*
 * Connects the host to the guard service. Open sets the crash upload folder, starts the service
 * program, connects the client to the guard pipe and sends OpenApp with five comma-joined fields.
 * Close sends CloseApp only after a successful Open, then closes the client and waits for the
 * service's socket to disappear. SendRecord packs a command and a zero-terminated payload into one
 * record.
 */
#include "HostGuard.h"

#include "YqConfig.h"
#include "YqLog.h"
#include "YqOsInstanceLock.h"

#include <sys/stat.h>
#include <util/platform.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const char *const kHostVersion = "3.8.0.2";
const char *const kHostDeviceId = "host-device";

bool SocketPresent(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

HostGuard::HostGuard() : m_pDispatch(getYqAppDispatchInstance()), m_pClient(getYqClientInstance()) {}

HostGuard::~HostGuard() {
    if (m_pClient) {
        m_pClient->Close();
    }
}

bool HostGuard::Open(const std::string &userId) {
    // The client's folder under the user's config folder, which holds "log".
    char folder[2048] = {};
    // A result of zero or less means no config folder was found, and Open fails before the service
    // is started.
    if (!m_pDispatch || !m_pClient || os_get_config_path(folder, sizeof folder, "Mivora") <= 0) {
        return false;
    }
    const std::string root = folder;
    YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", "CrashUploadDir",
                                       (root + "/" + kUploadFolderName).c_str());
    m_pDispatch->StartProcess(kServiceProgram);
    if (!m_pClient->Init(YqCom::kGuardPipeName) || !m_pClient->Connect()) {
        return false;
    }
    std::string logName;
    YqLog::GetInstance()->GetCurrentLog(logName);
    // The service's SplitPayload accepts exactly five fields, so a comma inside any field changes
    // the count and the service ignores the payload.
    m_bOpen =
        SendRecord(YqCom::OpenApp, root + "," + logName + "," + kHostVersion + "," + kHostDeviceId + "," + userId);
    return m_bOpen;
}

void HostGuard::Close() {
    if (!m_bOpen) {
        return;
    }
    m_bOpen = false;
    SendRecord(YqCom::CloseApp, "");
    m_pClient->Close();
    // The service removes its socket as its last step, after its reports.
    const std::string path = yqos::RuntimeDir() + "/" + YqCom::kGuardPipeName;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServiceEndWaitMs);
    // Polls every 20 ms for up to 30 s; when the socket is already gone, the loop ends at once.
    while (SocketPresent(path) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool HostGuard::SendRecord(uint16_t command, const std::string &payload) {
    YqCom::CommandRecord record{};
    // The payload and its terminating zero must fit the record's array, so the longest accepted
    // payload is one byte shorter than the array.
    if (payload.size() >= sizeof record.payload) {
        return false;
    }
    record.command = command;
    std::memcpy(record.payload, payload.c_str(), payload.size() + 1);
    // length counts the header plus the payload with its zero byte; for the empty CloseApp
    // payload, that is the header size plus one.
    record.length = static_cast<uint16_t>(YqCom::kCommandHeaderSize + payload.size() + 1);
    m_pClient->Send(&record);
    return true;
}
