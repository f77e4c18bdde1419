#pragma once

#include "BackendServer.h"
#include "FakeDnsServer.h"
#include "YqLiveRoutes.h"
#include "YqConnectMicRoutes.h"
#include "YqLoginRoutes.h"

#include <memory>
#include <string>

// The platform's backend as the host stand-in has it: the local test backend
// in-process on 127.0.0.1 with the API families' routes and one test account,
// and a DNS responder on a loopback address. Start points every backend host
// (names under ".localhost"), the CA bundle and the resolver setting at them,
// so nothing the core sends leaves loopback and no name reaches the system
// resolver. Call it after the application configuration is loaded and
// before the network manager and the backend client are initialised.
class HostBackend {
public:
    HostBackend();
    HostBackend(const HostBackend &) = delete;
    HostBackend &operator=(const HostBackend &) = delete;

    // False when the configuration cannot be written.
    bool Start();

    // The test account's login side: its phone and password, and the SMS
    // codes that "arrive on the phone".
    const yqbackend::LoginService &Login() const { return *m_pLogin; }
    yqbackend::BackendServer &Server() { return m_server; }
    // The live routes' control: push-state script and start code.
    yqbackend::YqLiveRouteControl &Live() { return *m_pLive; }
    bool DnsRunning() const { return m_dns.IsRunning(); }
    // The connect-mic room: a round table whose main teacher is this client's teacher.
    std::shared_ptr<yqbackend::ConnectMicControl> ConnectMic() const { return m_pConnectMic; }
    const yqbackend::ConnectMicRoomDesc &ConnectMicRoom() const { return m_connectMicRoom; }

    static constexpr const char *kGatewayName = "gw.yq.localhost";
    static constexpr const char *kReportName = "report.yq.localhost";
    static constexpr const char *kInteractiveName = "interact.yq.localhost";
    static constexpr const char *kH5Name = "h5.yq.localhost";
    static constexpr const char *kQrName = "qr.yq.localhost";
    // Where the resolver setting points when no responder could be bound: a
    // loopback address where nothing answers, so look-ups fail at once.
    static constexpr const char *kSilentResolver = "127.0.53.254";
    static constexpr int kLookupWaitMs = 2000;
    static constexpr const char *kLinkReportPath = "/report/alive_information";

private:
    void SetBasic(const char *key, const std::string &value);

    yqbackend::BackendServer m_server;
    yqbackend::FakeDnsServer m_dns;
    std::shared_ptr<yqbackend::LoginService> m_pLogin;
    std::shared_ptr<yqbackend::YqLiveRouteControl> m_pLive;
    yqbackend::ConnectMicRoomDesc m_connectMicRoom = [] {
        yqbackend::ConnectMicRoomDesc desc;
        desc.bRoundTable = true;
        return desc;
    }();
    std::shared_ptr<yqbackend::ConnectMicControl> m_pConnectMic;
};
