/*
 * Declares the analytics singleton. Its calls are forwarded to a platform implementation held
 * through a forward-declared interface, which keeps that implementation's headers out of every
 * includer.
 */
#pragma once

#include "YqCoreExport.h"
#include "YqSingleton.h"

#include <cstdint>
#include <memory>
#include <string>

// A forward declaration is enough for the unique_ptr member because the destructor is defined out
// of line, where the type is complete.
class IYqSaImpl;

// The product-analytics entry point. Every call goes unchanged to the
// platform's implementation; without one, bool queries give false, text
// queries "" and the rest do nothing.
class YQCORE_API YqSa : public YqSingleton<YqSa> {
    // The singleton base creates the one instance, so it needs access to the protected constructor
    // and destructor.
    friend class YqSingleton<YqSa>;

public:
    bool Init(const std::string &strServerUrl, const std::string &strStagingFilePath, const std::string &strAppVersion,
              bool bEnableLog, int nMaxStagingRecords);
    void EnableLog(bool bEnable);
    bool Flush();
    bool FlushPart(uint64_t nPartSize, bool bDropFailed);
    void ClearQueue();
    void Shutdown();
    void ClearSuperProperties();
    void Track(const std::string &strEvent);
    void ItemDelete(const std::string &strItemType, const std::string &strItemId);
    void Login(const std::string &strLoginId);
    void Identify(const std::string &strDistinctId, bool bIsLoginId);
    void ProfileSetString(const std::string &strKey, const std::string &strValue);
    void ProfileSetNumber(const std::string &strKey, double dValue);
    void ProfileSetNumber(const std::string &strKey, int nValue);
    void ProfileSetBool(const std::string &strKey, bool bValue);
    void ProfileAppend(const std::string &strKey, const std::string &strValue);
    void ProfileUnset(const std::string &strKey);
    void ProfileDelete();
    std::string DistinctID();
    bool IsLoginID();
    std::string StagingFilePath();
    bool IsEnableLog();

    // Copying is deleted so the single instance and its owned implementation are never duplicated.
    YqSa(const YqSa &) = delete;
    YqSa &operator=(const YqSa &) = delete;

protected:
    YqSa();
    ~YqSa() override;

private:
    std::unique_ptr<IYqSaImpl> m_pImpl;
};
