/*
 * Declares the operations the analytics facade forwards to, so the facade can work through any
 * implementation of this interface. Every member is pure virtual except the defaulted virtual
 * destructor, which lets an owner delete an implementation through an IYqSaImpl pointer.
 */
#pragma once

#include <cstdint>
#include <string>

// What the analytics facade forwards to, operation by operation.
class IYqSaImpl {
public:
    virtual bool Init(const std::string &strServerUrl, const std::string &strStagingFilePath,
                      const std::string &strAppVersion, bool bEnableLog, int nMaxStagingRecords) = 0;
    virtual void EnableLog(bool bEnable) = 0;
    virtual bool Flush() = 0;
    virtual bool FlushPart(uint64_t nPartSize, bool bDropFailed) = 0;
    virtual void ClearQueue() = 0;
    virtual void Shutdown() = 0;
    virtual void ClearSuperProperties() = 0;
    virtual void Track(const std::string &strEvent) = 0;
    virtual void ItemDelete(const std::string &strItemType, const std::string &strItemId) = 0;
    virtual void Login(const std::string &strLoginId) = 0;
    virtual void Identify(const std::string &strDistinctId, bool bIsLoginId) = 0;
    virtual void ProfileSetString(const std::string &strKey, const std::string &strValue) = 0;
    // Overload choice follows C++ rules: an int argument picks the int version, while a float
    // picks the double one because float to double is a promotion.
    virtual void ProfileSetNumber(const std::string &strKey, double dValue) = 0;
    virtual void ProfileSetNumber(const std::string &strKey, int nValue) = 0;
    virtual void ProfileSetBool(const std::string &strKey, bool bValue) = 0;
    virtual void ProfileAppend(const std::string &strKey, const std::string &strValue) = 0;
    virtual void ProfileUnset(const std::string &strKey) = 0;
    virtual void ProfileDelete() = 0;
    virtual std::string DistinctID() = 0;
    virtual bool IsLoginID() = 0;
    virtual std::string StagingFilePath() = 0;
    virtual bool IsEnableLog() = 0;
    virtual ~IYqSaImpl() = default;
};
