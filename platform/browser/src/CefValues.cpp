/*
 * Implements the value tree carried by process messages: CefValue holds one scalar or string, or a
 * reference to a binary, dictionary or list container, tagged by m_type. Every setter goes through
 * Reset, so a value carries only its current type's fields, and each container getter returns
 * non-null only when the tag matches. Lists and dictionaries hold child values that Copy
 * duplicates recursively, and neither ever stores a null child.
 */
#include "EngineState.h"
#include "cef_values.h"

#include <algorithm>
#include <cstring>

CefRefPtr<CefValue> CefValue::Create() {
    return new CefValue();
}

CefValue::CefValue() = default;

CefRefPtr<CefValue> CefValue::CreateInvalid() {
    CefRefPtr<CefValue> value = new CefValue();
    value->Reset(VTYPE_INVALID);
    return value;
}

void CefValue::Reset(cef_value_type_t type) {
    // Clearing every field, the container reference included, means a change of type leaves no
    // stale data behind.
    m_type = type;
    m_bool = false;
    m_int = 0;
    m_double = 0;
    m_string.clear();
    m_container = nullptr;
}

double CefValue::GetDouble() const {
    if (m_type == VTYPE_DOUBLE) {
        return m_double;
    }
    // An int widens to a double; any other type reads as 0.
    return m_type == VTYPE_INT ? m_int : 0;
}

CefRefPtr<CefBinaryValue> CefValue::GetBinary() const {
    // The cast relies on the setters storing a container only together with its matching tag.
    return m_type == VTYPE_BINARY ? static_cast<CefBinaryValue *>(m_container.get()) : nullptr;
}
CefRefPtr<CefDictionaryValue> CefValue::GetDictionary() const {
    return m_type == VTYPE_DICTIONARY ? static_cast<CefDictionaryValue *>(m_container.get()) : nullptr;
}
CefRefPtr<CefListValue> CefValue::GetList() const {
    return m_type == VTYPE_LIST ? static_cast<CefListValue *>(m_container.get()) : nullptr;
}

bool CefValue::SetNull() {
    Reset(VTYPE_NULL);
    return true;
}
bool CefValue::SetBool(bool value) {
    Reset(VTYPE_BOOL);
    m_bool = value;
    return true;
}
bool CefValue::SetInt(int value) {
    Reset(VTYPE_INT);
    m_int = value;
    return true;
}
bool CefValue::SetDouble(double value) {
    Reset(VTYPE_DOUBLE);
    m_double = value;
    return true;
}
bool CefValue::SetString(const CefString &value) {
    Reset(VTYPE_STRING);
    m_string = value;
    return true;
}
bool CefValue::SetBinary(CefRefPtr<CefBinaryValue> value) {
    // A null container is refused and the value keeps its old type and contents.
    if (!value) {
        return false;
    }
    Reset(VTYPE_BINARY);
    m_container = value.get();
    return true;
}
bool CefValue::SetDictionary(CefRefPtr<CefDictionaryValue> value) {
    if (!value) {
        return false;
    }
    Reset(VTYPE_DICTIONARY);
    m_container = value.get();
    return true;
}
bool CefValue::SetList(CefRefPtr<CefListValue> value) {
    if (!value) {
        return false;
    }
    Reset(VTYPE_LIST);
    m_container = value.get();
    return true;
}

CefRefPtr<CefValue> CefValue::Copy() const {
    CefRefPtr<CefValue> copy = new CefValue();
    switch (m_type) {
    case VTYPE_BINARY:
        // Containers are copied deeply, so the copy shares no child with the original.
        copy->SetBinary(GetBinary()->Copy());
        break;
    case VTYPE_DICTIONARY:
        copy->SetDictionary(GetDictionary()->Copy());
        break;
    case VTYPE_LIST:
        copy->SetList(GetList()->Copy());
        break;
    default:
        // Scalars and strings copy field by field, tag included, so invalid and null values stay
        // what they were.
        copy->m_type = m_type;
        copy->m_bool = m_bool;
        copy->m_int = m_int;
        copy->m_double = m_double;
        copy->m_string = m_string;
    }
    return copy;
}

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void *data, size_t size) {
    CefRefPtr<CefBinaryValue> value = new CefBinaryValue();
    // Null data or a zero size gives an empty binary, not a failure.
    if (data != nullptr && size > 0) {
        const auto *bytes = static_cast<const unsigned char *>(data);
        value->m_bytes.assign(bytes, bytes + size);
    }
    return value;
}

size_t CefBinaryValue::GetData(void *buffer, size_t bufferSize, size_t dataOffset) const {
    if (buffer == nullptr || dataOffset >= m_bytes.size()) {
        return 0;
    }
    // Copies what remains past dataOffset, capped by bufferSize: 10 bytes, offset 8 and a 4-byte
    // buffer give 2.
    const size_t count = std::min(bufferSize, m_bytes.size() - dataOffset);
    std::memcpy(buffer, m_bytes.data() + dataOffset, count);
    return count;
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
    return new CefDictionaryValue();
}

bool CefDictionaryValue::CanListKeys() {
    // While State().failDictionaryKeys is set, listing keys fails.
    return !browser_engine::State().failDictionaryKeys.load();
}

bool CefDictionaryValue::GetKeys(KeyList &keys) const {
    keys.clear();
    // keys is cleared before the check, so a failure leaves it empty.
    if (!CanListKeys()) {
        return false;
    }
    keys.reserve(m_values.size());
    m_values.ForEach([&keys](const CefString &key, const CefRefPtr<CefValue> &) { keys.push_back(key); });
    return true;
}

cef_value_type_t CefDictionaryValue::GetType(const CefString &key) const {
    const CefRefPtr<CefValue> *found = m_values.Find(key);
    // A missing key reads as VTYPE_INVALID, the same as a stored invalid value.
    return found != nullptr ? (*found)->GetType() : VTYPE_INVALID;
}

CefRefPtr<CefValue> CefDictionaryValue::GetValue(const CefString &key) const {
    const CefRefPtr<CefValue> *found = m_values.Find(key);
    return found != nullptr ? *found : nullptr;
}

bool CefDictionaryValue::SetValue(const CefString &key, CefRefPtr<CefValue> value) {
    // Refusing null keeps every stored entry non-null, which Copy relies on.
    if (!value) {
        return false;
    }
    m_values.Set(key, std::move(value));
    return true;
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy() const {
    CefRefPtr<CefDictionaryValue> copy = Create();
    copy->m_values.Reserve(m_values.size());
    m_values.ForEach(
        [&copy](const CefString &key, const CefRefPtr<CefValue> &value) { copy->m_values.Set(key, value->Copy()); });
    return copy;
}

CefRefPtr<CefListValue> CefListValue::Create() {
    return new CefListValue();
}

// Growing fills the new slots with fresh values so no slot is ever null; shrinking drops the tail.
bool CefListValue::SetSize(size_t size) {
    const size_t old = m_values.size();
    m_values.resize(size);
    for (size_t i = old; i < size; ++i) {
        m_values[i] = CefValue::Create();
    }
    return true;
}

cef_value_type_t CefListValue::GetType(size_t index) const {
    return index < m_values.size() ? m_values[index]->GetType() : VTYPE_INVALID;
}

CefRefPtr<CefValue> CefListValue::GetValue(size_t index) const {
    return index < m_values.size() ? m_values[index] : nullptr;
}

bool CefListValue::SetValue(size_t index, CefRefPtr<CefValue> value) {
    if (!value) {
        return false;
    }
    // Lists are mostly filled front to back, and most are short: the first
    // element makes room for a few, and an append makes no null first.
    if (index >= m_values.capacity()) {
        // Capacity at least doubles and never starts below kFirstCapacity, so repeated appends
        // stay amortised.
        m_values.reserve(std::max({index + 1, 2 * m_values.capacity(), kFirstCapacity}));
    }
    if (index == m_values.size()) {
        m_values.push_back(std::move(value));
        return true;
    }
    if (index > m_values.size()) {
        // A gap is filled first: index 5 in a two-element list creates fresh values at 2 through
        // 5, then slot 5 is replaced.
        SetSize(index + 1);
    }
    m_values[index] = std::move(value);
    return true;
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
    CefRefPtr<CefListValue> copy = Create();
    copy->m_values.reserve(m_values.size());
    for (const auto &value : m_values) {
        // Slots are never null, so each element is deep-copied without a check.
        copy->m_values.push_back(value->Copy());
    }
    return copy;
}

bool CefListValue::GetBool(size_t index) const {
    // Out-of-range reads give false, 0 or an empty string rather than failing.
    return index < m_values.size() && m_values[index]->GetBool();
}
int CefListValue::GetInt(size_t index) const {
    return index < m_values.size() ? m_values[index]->GetInt() : 0;
}
double CefListValue::GetDouble(size_t index) const {
    return index < m_values.size() ? m_values[index]->GetDouble() : 0;
}
CefString CefListValue::GetString(size_t index) const {
    return index < m_values.size() ? m_values[index]->GetString() : CefString();
}

namespace {
template <class Fn> bool SetAt(CefListValue &list, size_t index, Fn fill) {
    // A new value is built and stored rather than changing the old one, so whoever holds the
    // previous element keeps it unchanged.
    CefRefPtr<CefValue> value = CefValue::Create();
    fill(*value);
    return list.SetValue(index, value);
}
} // namespace

bool CefListValue::SetNull(size_t index) {
    return SetAt(*this, index, [](CefValue &v) { v.SetNull(); });
}
bool CefListValue::SetBool(size_t index, bool value) {
    return SetAt(*this, index, [&](CefValue &v) { v.SetBool(value); });
}
bool CefListValue::SetInt(size_t index, int value) {
    return SetAt(*this, index, [&](CefValue &v) { v.SetInt(value); });
}
bool CefListValue::SetDouble(size_t index, double value) {
    return SetAt(*this, index, [&](CefValue &v) { v.SetDouble(value); });
}
bool CefListValue::SetString(size_t index, const CefString &value) {
    return SetAt(*this, index, [&](CefValue &v) { v.SetString(value); });
}
