#pragma once

// Engine values: the typed values carried by process messages. Containers
// hold their elements by reference; Copy() gives a deep copy.

#include "SortedEntries.h"
#include "cef_base.h"
#include "cef_types.h"

#include <vector>

class CefBinaryValue;
class CefDictionaryValue;
class CefListValue;

class CefValue : public CefBaseRefCounted {
public:
    static CefRefPtr<CefValue> Create(); // type null
    CefValue();

    bool IsValid() const { return m_type != VTYPE_INVALID; }
    cef_value_type_t GetType() const { return m_type; }
    CefRefPtr<CefValue> Copy() const;

    bool GetBool() const { return m_type == VTYPE_BOOL && m_bool; }
    int GetInt() const { return m_type == VTYPE_INT ? m_int : 0; }
    double GetDouble() const;
    CefString GetString() const { return m_type == VTYPE_STRING ? m_string : CefString(); }
    CefRefPtr<CefBinaryValue> GetBinary() const;
    CefRefPtr<CefDictionaryValue> GetDictionary() const;
    CefRefPtr<CefListValue> GetList() const;

    bool SetNull();
    bool SetBool(bool value);
    bool SetInt(int value);
    bool SetDouble(double value);
    bool SetString(const CefString &value);
    bool SetBinary(CefRefPtr<CefBinaryValue> value);
    bool SetDictionary(CefRefPtr<CefDictionaryValue> value);
    bool SetList(CefRefPtr<CefListValue> value);

    // The engine's invalid value (type 0), for callers that need one.
    static CefRefPtr<CefValue> CreateInvalid();

private:
    void Reset(cef_value_type_t type);

    cef_value_type_t m_type = VTYPE_NULL;
    bool m_bool = false;
    int m_int = 0;
    double m_double = 0;
    CefString m_string;
    CefRefPtr<CefBaseRefCounted> m_container;
};

class CefBinaryValue : public CefBaseRefCounted {
public:
    static CefRefPtr<CefBinaryValue> Create(const void *data, size_t size);

    bool IsValid() const { return true; }
    size_t GetSize() const { return m_bytes.size(); }
    // Copies up to bufferSize bytes from offset; returns the number copied.
    size_t GetData(void *buffer, size_t bufferSize, size_t dataOffset) const;
    const std::vector<unsigned char> &Bytes() const { return m_bytes; }
    CefRefPtr<CefBinaryValue> Copy() const { return Create(m_bytes.data(), m_bytes.size()); }

private:
    std::vector<unsigned char> m_bytes;
};

class CefDictionaryValue : public CefBaseRefCounted {
public:
    using KeyList = std::vector<CefString>;
    static CefRefPtr<CefDictionaryValue> Create();

    bool IsValid() const { return true; }
    size_t GetSize() const { return m_values.size(); }
    // Keys in ascending order; false when the engine cannot list them.
    bool GetKeys(KeyList &keys) const;
    bool HasKey(const CefString &key) const { return m_values.Find(key) != nullptr; }
    cef_value_type_t GetType(const CefString &key) const;
    // The stored value, or null when the key is absent.
    CefRefPtr<CefValue> GetValue(const CefString &key) const;
    bool SetValue(const CefString &key, CefRefPtr<CefValue> value);
    // Room for count entries set in key order next: a caller that knows
    // the count makes one array, not a doubling series of them.
    void Reserve(size_t count) { m_values.Reserve(count); }
    bool Remove(const CefString &key) { return m_values.Erase(key); }
    bool Clear() {
        m_values.Clear();
        return true;
    }
    CefRefPtr<CefDictionaryValue> Copy() const;

    // Calls visit(key, value) for each entry in the order GetKeys lists
    // them, without the key list and a lookup a key; visits none, false,
    // when GetKeys would fail.
    template <class Visit> bool ForEachEntry(Visit &&visit) const {
        if (!CanListKeys()) {
            return false;
        }
        m_values.ForEach([&visit](const CefString &key, const CefRefPtr<CefValue> &value) { visit(key, *value); });
        return true;
    }

private:
    static bool CanListKeys();

    SortedEntries<CefString, CefRefPtr<CefValue>> m_values;
};

class CefListValue : public CefBaseRefCounted {
public:
    static CefRefPtr<CefListValue> Create();

    bool IsValid() const { return true; }
    size_t GetSize() const { return m_values.size(); }
    // Grows with null values or cuts the list.
    bool SetSize(size_t size);
    cef_value_type_t GetType(size_t index) const;
    // The stored value, or null when index is out of range.
    CefRefPtr<CefValue> GetValue(size_t index) const;
    // Grows the list as needed.
    bool SetValue(size_t index, CefRefPtr<CefValue> value);
    // Room for count elements set next; the size stays as it is.
    void Reserve(size_t count) { m_values.reserve(count); }
    bool Clear() {
        m_values.clear();
        return true;
    }
    CefRefPtr<CefListValue> Copy() const;

    bool GetBool(size_t index) const;
    int GetInt(size_t index) const;
    double GetDouble(size_t index) const;
    CefString GetString(size_t index) const;
    bool SetNull(size_t index);
    bool SetBool(size_t index, bool value);
    bool SetInt(size_t index, int value);
    bool SetDouble(size_t index, double value);
    bool SetString(size_t index, const CefString &value);

private:
    static constexpr size_t kFirstCapacity = 4;

    std::vector<CefRefPtr<CefValue>> m_values;
};
