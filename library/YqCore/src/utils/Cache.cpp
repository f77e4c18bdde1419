/*
 * Keeps one process-wide store in which each key has one type, recorded in m_mapType, and its
 * value sits in the map for that type. Each public call takes m_mutex once, and the private
 * helpers run under that lock without taking it. Setting a key to a new type first erases the
 * value held under the old type. Reading a key as the wrong type returns that type's default and
 * changes nothing. Remove keeps the type record, while RemoveType drops it too.
 */
#include "Cache.h"

namespace {

// The size check comes first so compare never reads past the key; an empty prefix matches every
// key.
bool HasPrefix(const std::string &key, const std::string &prefix) {
    return key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

// Reads a value of one type under the caller's lock. A key recorded with the
// type but without a value (left so by Remove) yields the default and keeps it.
template <class Map> typename Map::mapped_type Lookup(Map &map, bool recorded, const std::string &key, bool *bExist) {
    if (bExist != nullptr) {
        *bExist = recorded;
    }
    if (!recorded) {
        return typename Map::mapped_type();
    }
    return map[key];
}

} // namespace

Cache *Cache::GetInstance() {
    // The function-local static is built on the first call, and C++ runs that construction only
    // once even when threads race to it.
    static Cache instance;
    return &instance;
}

Cache::Cache() = default;
Cache::~Cache() = default;

bool Cache::GetBool(const std::string &key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A key stored as another type, say an int read here as bool, fails Valid and returns false,
    // and its int value stays.
    return Lookup(m_mapBool, Valid(key, TYPE_BOOL), key, nullptr);
}

int Cache::GetInt(const std::string &key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Lookup(m_mapInt, Valid(key, TYPE_INT), key, nullptr);
}

float Cache::GetFloat(const std::string &key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Lookup(m_mapFloat, Valid(key, TYPE_FLOAT), key, nullptr);
}

std::string Cache::GetString(const std::string &key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Lookup(m_mapString, Valid(key, TYPE_STRING), key, nullptr);
}

json11::Json Cache::GetJson(const std::string &key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Lookup(m_mapJson, Valid(key, TYPE_JSON), key, nullptr);
}

bool Cache::SafeGetBool(const std::string &key, bool &bExist) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // bExist is true for a key recorded with this type even after Remove, when the value is the
    // default; it is false for an unknown key or one of another type.
    return Lookup(m_mapBool, Valid(key, TYPE_BOOL), key, &bExist);
}

int Cache::SafeGetInt(const std::string &key, bool &bExist) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Lookup(m_mapInt, Valid(key, TYPE_INT), key, &bExist);
}

float Cache::SafeGetFloat(const std::string &key, bool &bExist) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Lookup(m_mapFloat, Valid(key, TYPE_FLOAT), key, &bExist);
}

std::string Cache::SafeGetString(const std::string &key, bool &bExist) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Lookup(m_mapString, Valid(key, TYPE_STRING), key, &bExist);
}

json11::Json Cache::SafeGetJson(const std::string &key, bool &bExist) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Lookup(m_mapJson, Valid(key, TYPE_JSON), key, &bExist);
}

void Cache::Set(const std::string &key, bool value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // SetDataType runs before the write, so a key switching from int to string first loses its int
    // value and never holds values in two maps.
    SetDataType(key, TYPE_BOOL);
    m_mapBool[key] = value;
}

void Cache::Set(const std::string &key, int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetDataType(key, TYPE_INT);
    m_mapInt[key] = value;
}

void Cache::Set(const std::string &key, float value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetDataType(key, TYPE_FLOAT);
    m_mapFloat[key] = value;
}

void Cache::Set(const std::string &key, const std::string &value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetDataType(key, TYPE_STRING);
    m_mapString[key] = value;
}

void Cache::Set(const std::string &key, const char *value) {
    // The text is copied before the lock is taken by the string overload.
    Set(key, std::string(value != nullptr ? value : ""));
}

void Cache::Set(const std::string &key, const json11::Json &value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    SetDataType(key, TYPE_JSON);
    m_mapJson[key] = value;
}

bool Cache::Remove(const std::string &key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_mapType.find(key);
    // False only for a key with no type record; a second Remove of the same key still returns
    // true.
    if (it == m_mapType.end()) {
        return false;
    }
    // The type record stays: a later get of that type yields its default.
    EraseValue(key, it->second);
    return true;
}

void Cache::RemoveType(const std::string &prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_mapType.begin(); it != m_mapType.end();) {
        if (HasPrefix(it->first, prefix)) {
            EraseValue(it->first, it->second);
            // Erasing through the returned iterator keeps the loop valid while entries go; an
            // empty prefix drops every key.
            it = m_mapType.erase(it);
        } else {
            ++it;
        }
    }
}

std::string Cache::Dump(const std::string &prefix) {
    std::lock_guard<std::mutex> lock(m_mutex);
    json11::Json::object values;
    for (const auto &entry : m_mapType) {
        if (HasPrefix(entry.first, prefix)) {
            // The prefix is cut from each name, so with prefix "YqLoginCache." the key
            // "YqLoginCache.strToken" appears as "strToken".
            values[entry.first.substr(prefix.size())] = ValueAsJson(entry.first, entry.second);
        }
    }
    return json11::Json(values).dump();
}

std::string Cache::DumpAll() {
    return Dump("");
}

// Takes no lock itself: every caller already holds m_mutex.
bool Cache::Valid(const std::string &key, dataType type) const {
    const auto it = m_mapType.find(key);
    return it != m_mapType.end() && it->second == type;
}

void Cache::SetDataType(const std::string &key, dataType type) {
    const auto it = m_mapType.find(key);
    if (it == m_mapType.end()) {
        m_mapType.emplace(key, type);
        return;
    }
    if (it->second != type) {
        EraseValue(key, it->second);
        it->second = type;
    }
}

void Cache::EraseValue(const std::string &key, dataType type) {
    switch (type) {
    case TYPE_BOOL:
        m_mapBool.erase(key);
        break;
    case TYPE_INT:
        m_mapInt.erase(key);
        break;
    case TYPE_STRING:
        m_mapString.erase(key);
        break;
    case TYPE_FLOAT:
        m_mapFloat.erase(key);
        break;
    case TYPE_JSON:
        m_mapJson.erase(key);
        break;
    }
}

// Uses operator[], so a key left without a value by Remove gets its type's default, such as 0 or
// an empty text, inserted and dumped.
json11::Json Cache::ValueAsJson(const std::string &key, dataType type) {
    switch (type) {
    case TYPE_BOOL:
        return m_mapBool[key];
    case TYPE_INT:
        return m_mapInt[key];
    case TYPE_STRING:
        return m_mapString[key];
    case TYPE_FLOAT:
        // json11 numbers are doubles, so the float is widened with its rounding kept; 0.1f comes
        // out near 0.10000000149.
        return static_cast<double>(m_mapFloat[key]);
    case TYPE_JSON:
        return m_mapJson[key];
    }
    return nullptr;
}
