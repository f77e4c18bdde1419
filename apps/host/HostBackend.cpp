#include "HostBackend.h"

#include "YqAudienceRoutes.h"
#include "YqClientConfigRoutes.h"
#include "YqCommunityRoutes.h"
#include "YqConfig.h"
#include "YqConnectMicRoutes.h"
#include "YqLiveRoutes.h"
#include "YqMaterialRoutes.h"
#include "YqRoomRoutes.h"
#include "YqTemplateRoutes.h"
#include "YqUploadFeedbackRoutes.h"

HostBackend::HostBackend() : m_pLogin(std::make_shared<yqbackend::LoginService>()) {
    yqbackend::AddLoginRoutes(m_server, m_pLogin);
    yqbackend::AddAudienceRoutes(m_server);
    yqbackend::AddUploadFeedbackRoutes(m_server);
    // What the room entry asks: room data and entry, push state, share and
    // community addresses, connect-mic state, invite address, toolbox, and
    // the room background the scenes ask for.
    yqbackend::AddRoomRoutes(m_server);
    m_pLive = yqbackend::AddLiveRoutes(m_server);
    yqbackend::AddClientConfigRoutes(m_server);
    yqbackend::AddCommunityRoutes(m_server);
    m_pConnectMic = yqbackend::AddConnectMicRoutes(m_server, m_connectMicRoom);
    yqbackend::AddMaterialRoutes(m_server);
    // The custom mix-stream templates of the preview step.
    yqbackend::AddTemplateRoutes(m_server);
    m_server.Answer(kLinkReportPath, yqbackend::BackendResponse::Envelope("{}"));
}

void HostBackend::SetBasic(const char *key, const std::string &value) {
    YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", key, value.c_str());
}

bool HostBackend::Start() {
    if (m_server.HttpsPort() == 0) {
        return false;
    }
    for (const char *name : {kGatewayName, kReportName, kInteractiveName, kH5Name, kQrName}) {
        m_dns.SetA(name, {m_server.BindAddress()});
    }
    SetBasic("BackendEnv", "current");
    SetBasic("GatewayHost", m_server.HttpsHost(kGatewayName));
    SetBasic("ReportHost", m_server.HttpsHost(kReportName));
    SetBasic("InteractiveHost", m_server.HttpsHost(kInteractiveName));
    SetBasic("H5Host", m_server.HttpHost(kH5Name));
    SetBasic("WeChatQrBase", "https://" + m_server.HttpsHost(kQrName) + "/connect/qrcode/");
    SetBasic("CaBundle", m_server.CaFile());
    SetBasic("DnsServer", m_dns.IsRunning() ? m_dns.Address() : std::string(kSilentResolver));
    // The platform's pushes reach the room group as its own account's
    // messages; the room trusts no account for them unless listed here.
    SetBasic("ImPlatformSenders", yqbackend::ConnectMicControl::kPlatformSender);
    // Look-ups are answered on the main thread; while start-up keeps it busy
    // (the engine) a request goes on unpinned after this wait.
    YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", "HostLookupWaitMs", kLookupWaitMs);
    // Written back and read again: a setting the file refused shows up here.
    return YqConfig::GetInstance()->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", "GatewayHost") ==
           m_server.HttpsHost(kGatewayName);
}
