#pragma once

// The engine's string: UTF-16 text. Conversions from and to UTF-8 replace
// malformed input with U+FFFD.

#include <memory>
#include <string>

class CefString {
public:
    CefString() = default;
    CefString(const std::u16string &text);
    CefString(std::u16string &&text);
    CefString(const char16_t *text);
    CefString(const std::string &utf8);
    CefString(const char *utf8);

    // UTF-8 text; the whole string, embedded NULs included.
    std::string ToString() const;
    const std::u16string &ToString16() const { return m_shared ? *m_shared : m_short; }
    const char16_t *c_str() const { return ToString16().c_str(); }
    size_t length() const { return ToString16().size(); }
    bool empty() const { return length() == 0; }
    void clear() {
        m_shared.reset();
        m_short.clear();
    }

    bool operator==(const CefString &other) const {
        return (m_shared != nullptr && m_shared == other.m_shared) || ToString16() == other.ToString16();
    }
    bool operator!=(const CefString &other) const { return !(*this == other); }
    bool operator<(const CefString &other) const { return ToString16() < other.ToString16(); }

private:
    // A text is never changed once made, so copies share it: values, lists
    // and messages hand their strings on without copying them. A text short
    // enough for the string's own buffer (most dictionary keys) is held in
    // place instead, where a copy costs less than sharing it would; m_shared
    // is null then.
    std::u16string m_short;
    std::shared_ptr<const std::u16string> m_shared;
};

namespace cefstr {
std::u16string Utf8ToUtf16(const std::string &utf8);
std::string Utf16ToUtf8(const std::u16string &utf16);
// Appends utf16 as UTF-8 to out, as Utf16ToUtf8 converts it.
void AppendUtf8(const std::u16string &utf16, std::string &out);
// The number of bytes AppendUtf8 appends for utf16.
size_t Utf8Length(const std::u16string &utf16);
// False for overlong forms, surrogates, values past U+10FFFF and cut sequences.
bool IsValidUtf8(const std::string &text);
// Converts size bytes at data into out; false (out unspecified) when they
// are not valid UTF-8.
bool DecodeValidUtf8(const char *data, size_t size, std::u16string &out);
} // namespace cefstr
