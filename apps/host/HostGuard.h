#pragma once

#include "YqCom.h"

#include <memory>
#include <string>

// The client's side of the guard service, as the user-interface program
// runs it: start "MivoraService" from the program's folder, tell it about
// the session (OpenApp with the log root, log file, version, device and
// user) and, at a normal end, that the client closes (CloseApp). The
// service reports both and uploads the log when the session ends.
class HostGuard {
public:
    HostGuard();
    ~HostGuard();
    HostGuard(const HostGuard &) = delete;
    HostGuard &operator=(const HostGuard &) = delete;

    // After the application configuration and the backend settings are in
    // place. False when the service could not be reached.
    bool Open(const std::string &userId);
    // Sends CloseApp and waits (bounded) until the service has finished, so
    // that its reports reach the backend before it stops.
    void Close();

    static constexpr const char *kServiceProgram = "MivoraService";
    static constexpr const char *kUploadFolderName = "crash-uploads";
    static constexpr int kServiceEndWaitMs = 30000;

private:
    bool SendRecord(uint16_t command, const std::string &payload);

    std::unique_ptr<YqCom::IYqAppDispatch> m_pDispatch;
    std::unique_ptr<YqCom::IYqClient> m_pClient;
    bool m_bOpen = false;
};
