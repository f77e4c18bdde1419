#pragma once

#include "YqCoreExport.h"

#include <json11.hpp>

#include <mutex>
#include <string>
#include <unordered_map>

// The process-wide typed key/value store. Keys join a family and a
// type-prefixed field ("YqLoginCache.strToken"); each key has one type.
class YQCORE_API Cache {
public:
    enum dataType { TYPE_BOOL = 0, TYPE_INT = 1, TYPE_STRING = 2, TYPE_FLOAT = 3, TYPE_JSON = 4 };

    static Cache *GetInstance();

    Cache();
    ~Cache();
    Cache(const Cache &) = delete;
    Cache &operator=(const Cache &) = delete;

    bool GetBool(const std::string &key);
    int GetInt(const std::string &key);
    float GetFloat(const std::string &key);
    std::string GetString(const std::string &key);
    // Returns a copy: a json11 value shares its payload, so this is cheap, and
    // it stays valid whatever other threads do to the key.
    json11::Json GetJson(const std::string &key);

    bool SafeGetBool(const std::string &key, bool &bExist);
    int SafeGetInt(const std::string &key, bool &bExist);
    float SafeGetFloat(const std::string &key, bool &bExist);
    std::string SafeGetString(const std::string &key, bool &bExist);
    json11::Json SafeGetJson(const std::string &key, bool &bExist);

    void Set(const std::string &key, bool value);
    void Set(const std::string &key, int value);
    void Set(const std::string &key, float value);
    void Set(const std::string &key, const std::string &value);
    void Set(const std::string &key, const char *value);
    void Set(const std::string &key, const json11::Json &value);

    bool Remove(const std::string &key);
    void RemoveType(const std::string &prefix);
    std::string Dump(const std::string &prefix);
    std::string DumpAll();

private:
    bool Valid(const std::string &key, dataType type) const;
    void SetDataType(const std::string &key, dataType type);
    void EraseValue(const std::string &key, dataType type);
    json11::Json ValueAsJson(const std::string &key, dataType type);

    std::mutex m_mutex;
    std::unordered_map<std::string, dataType> m_mapType;
    std::unordered_map<std::string, bool> m_mapBool;
    std::unordered_map<std::string, int> m_mapInt;
    std::unordered_map<std::string, std::string> m_mapString;
    std::unordered_map<std::string, float> m_mapFloat;
    std::unordered_map<std::string, json11::Json> m_mapJson;
};
