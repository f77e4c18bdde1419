/*
 * Starts the version check through the network manager and fills one process-wide version record
 * from the answer's data text.
 */
#include "YqUpdateLogic.h"

#include "YqCommonDef.h"
#include "YqNetworkManager.h"
#include "YqSoftVersionJson.h"
#include "YqUtils.h"

#include <json11.hpp>

YqSoftwareVersion::tagYqSoftVersion YqUpdateLogic::m_stServerSoftVersion;

bool YqUpdateLogic::CheckAppVersion(const std::string &strDeviceName, bool bInit) {
    YqNetworkManager::GetInstance()->CheckUpdateInfo(strDeviceName, bInit);
    return true;
}

void YqUpdateLogic::ParseNetworkSoftVersionData(const std::string &strData) {
    std::string err;
    const json11::Json data = json11::Json::parse(strData, err);
    // An array passes this check but holds no members by name, so it changes nothing in the
    // record.
    if (!YqUtils::CheckJsonIsValid(data, YqCommonDef::BASIC_DATA_TYPE_OBJECT)) {
        return;
    }
    YqReadSoftVersion(data, m_stServerSoftVersion);
}

YqSoftwareVersion::tagYqSoftVersion &YqUpdateLogic::GetServerSoftVersion() {
    return m_stServerSoftVersion;
}
