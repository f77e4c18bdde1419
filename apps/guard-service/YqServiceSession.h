#pragma once

#include "YqCom.h"
#include "YqParentWatch.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// One run of the guard service: take the single-instance lock, open the
// guard socket, wait for the client, serve it until it closes or goes away,
// report and exit.
class YqServiceSession {
public:
    YqServiceSession();
    ~YqServiceSession();
    YqServiceSession(const YqServiceSession &) = delete;
    YqServiceSession &operator=(const YqServiceSession &) = delete;

    // The exit code of the program.
    int Run();

    // The OpenApp payload split at every "," (a trailing "," adds an empty
    // field; an empty payload gives none).
    static std::vector<std::string> SplitPayload(const std::string &payload);

    static constexpr int kConnectRetryPauseMs = 100;
    static constexpr int kConnectRetryLimit = 50;

private:
    bool WaitForClient();
    void Serve();
    void Shutdown();

    std::unique_ptr<YqCom::IYqAppDispatch> m_pDispatch;
    std::unique_ptr<YqCom::IYqServer> m_pServer;
    std::unique_ptr<YqCom::IYqReporter> m_pReporter;
    YqParentWatch m_parentWatch;
    bool m_bQuit = false;
    std::string m_strPayload;
};
