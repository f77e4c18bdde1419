#pragma once

#include "YqBackendModel.h"
#include "YqCoreExport.h"

#include <string>

// The client's version check: starts it through the asynchronous backend
// client and keeps the server's answer for the user-interface program, which
// decides whether to offer, force or skip the update.
class YQCORE_API YqUpdateLogic {
public:
    YqUpdateLogic() = default;
    YqUpdateLogic(const YqUpdateLogic &) = default;
    virtual ~YqUpdateLogic() = default;

    // Queues the check and returns true at once; the answer arrives as
    // YqNetworkManager::sigCheckUpdateInfo on a request-pool thread.
    static bool CheckAppVersion(const std::string &strDeviceName, bool bInit);
    // Takes the members of the answer's "data" text that have the right JSON
    // type; anything else (not JSON, no container) changes nothing.
    static void ParseNetworkSoftVersionData(const std::string &strData);
    // Read and written on the user-interface thread only.
    static YqSoftwareVersion::tagYqSoftVersion &GetServerSoftVersion();

private:
    static YqSoftwareVersion::tagYqSoftVersion m_stServerSoftVersion;
};
