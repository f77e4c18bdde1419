/*
 * Forwards each analytics call to a YqWinSaImpl created in the constructor with nothrow new, so a
 * failed allocation leaves m_pImpl null instead of throwing. Every method checks the pointer
 * first: bool results become false, text results empty, and the rest do nothing. No call order is
 * enforced here; Init, flushing and profile calls all go straight to the implementation with their
 * arguments unchanged.
 */
#include "YqSa.h"

#include "YqWinSaImpl.h"

#include <new>

YqSa::YqSa() : m_pImpl(new (std::nothrow) YqWinSaImpl()) {}

// Defined here rather than in the header because unique_ptr must see a complete IYqSaImpl where it
// deletes it, and the header only forward-declares that type.
YqSa::~YqSa() = default;

bool YqSa::Init(const std::string &strServerUrl, const std::string &strStagingFilePath,
                const std::string &strAppVersion, bool bEnableLog, int nMaxStagingRecords) {
    // Short-circuits: without an implementation Init reports failure and nothing else is
    // attempted.
    return m_pImpl && m_pImpl->Init(strServerUrl, strStagingFilePath, strAppVersion, bEnableLog, nMaxStagingRecords);
}

void YqSa::EnableLog(bool bEnable) {
    if (m_pImpl) {
        m_pImpl->EnableLog(bEnable);
    }
}

bool YqSa::Flush() {
    return m_pImpl && m_pImpl->Flush();
}

bool YqSa::FlushPart(uint64_t nPartSize, bool bDropFailed) {
    return m_pImpl && m_pImpl->FlushPart(nPartSize, bDropFailed);
}

void YqSa::ClearQueue() {
    if (m_pImpl) {
        m_pImpl->ClearQueue();
    }
}

void YqSa::Shutdown() {
    if (m_pImpl) {
        m_pImpl->Shutdown();
    }
}

void YqSa::ClearSuperProperties() {
    if (m_pImpl) {
        m_pImpl->ClearSuperProperties();
    }
}

void YqSa::Track(const std::string &strEvent) {
    if (m_pImpl) {
        m_pImpl->Track(strEvent);
    }
}

void YqSa::ItemDelete(const std::string &strItemType, const std::string &strItemId) {
    if (m_pImpl) {
        m_pImpl->ItemDelete(strItemType, strItemId);
    }
}

void YqSa::Login(const std::string &strLoginId) {
    if (m_pImpl) {
        m_pImpl->Login(strLoginId);
    }
}

void YqSa::Identify(const std::string &strDistinctId, bool bIsLoginId) {
    if (m_pImpl) {
        m_pImpl->Identify(strDistinctId, bIsLoginId);
    }
}

void YqSa::ProfileSetString(const std::string &strKey, const std::string &strValue) {
    if (m_pImpl) {
        m_pImpl->ProfileSetString(strKey, strValue);
    }
}

void YqSa::ProfileSetNumber(const std::string &strKey, double dValue) {
    if (m_pImpl) {
        m_pImpl->ProfileSetNumber(strKey, dValue);
    }
}

void YqSa::ProfileSetNumber(const std::string &strKey, int nValue) {
    if (m_pImpl) {
        m_pImpl->ProfileSetNumber(strKey, nValue);
    }
}

void YqSa::ProfileSetBool(const std::string &strKey, bool bValue) {
    if (m_pImpl) {
        m_pImpl->ProfileSetBool(strKey, bValue);
    }
}

void YqSa::ProfileAppend(const std::string &strKey, const std::string &strValue) {
    if (m_pImpl) {
        m_pImpl->ProfileAppend(strKey, strValue);
    }
}

void YqSa::ProfileUnset(const std::string &strKey) {
    if (m_pImpl) {
        m_pImpl->ProfileUnset(strKey);
    }
}

void YqSa::ProfileDelete() {
    if (m_pImpl) {
        m_pImpl->ProfileDelete();
    }
}

// An empty string stands for "no implementation" as well as for any empty id the implementation
// itself returns.
std::string YqSa::DistinctID() {
    return m_pImpl ? m_pImpl->DistinctID() : std::string();
}

bool YqSa::IsLoginID() {
    return m_pImpl && m_pImpl->IsLoginID();
}

std::string YqSa::StagingFilePath() {
    return m_pImpl ? m_pImpl->StagingFilePath() : std::string();
}

bool YqSa::IsEnableLog() {
    return m_pImpl && m_pImpl->IsEnableLog();
}
