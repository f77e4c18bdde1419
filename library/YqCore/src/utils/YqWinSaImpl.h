/*
 * Implements IYqSaImpl entirely with inline bodies, so the class has no state and needs no
 * particular order of calls. Init and both flush calls report success. Every tracking, profile,
 * login and queue call returns at once. The queries return an empty distinct ID and an empty
 * staging path, while IsLoginID and IsEnableLog report true even after EnableLog(false).
 */
#pragma once

#include "IYqSaImpl.h"

// The desktop analytics implementation: accepts every call and records and
// sends nothing; queries give fixed answers.
class YqWinSaImpl : public IYqSaImpl {
public:
    bool Init(const std::string &, const std::string &, const std::string &, bool, int) override { return true; }
    void EnableLog(bool) override {}
    bool Flush() override { return true; }
    // Reports success whatever part size or flag is passed.
    bool FlushPart(uint64_t, bool) override { return true; }
    void ClearQueue() override {}
    void Shutdown() override {}
    void ClearSuperProperties() override {}
    void Track(const std::string &) override {}
    void ItemDelete(const std::string &, const std::string &) override {}
    void Login(const std::string &) override {}
    void Identify(const std::string &, bool) override {}
    void ProfileSetString(const std::string &, const std::string &) override {}
    void ProfileSetNumber(const std::string &, double) override {}
    void ProfileSetNumber(const std::string &, int) override {}
    void ProfileSetBool(const std::string &, bool) override {}
    void ProfileAppend(const std::string &, const std::string &) override {}
    void ProfileUnset(const std::string &) override {}
    void ProfileDelete() override {}
    std::string DistinctID() override { return std::string(); }
    bool IsLoginID() override { return true; }
    std::string StagingFilePath() override { return std::string(); }
    bool IsEnableLog() override { return true; }
};
