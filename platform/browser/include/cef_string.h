#pragma once

// The engine's string: UTF-16 text. Conversions from and to UTF-8 replace
// malformed input with U+FFFD.

#include <string>

class CefString {
public:
    CefString() = default;
    CefString(const std::u16string &text) : m_text(text) {}
    CefString(const char16_t *text) : m_text(text != nullptr ? text : u"") {}
    CefString(const std::string &utf8);
    CefString(const char *utf8);

    // UTF-8 text; the whole string, embedded NULs included.
    std::string ToString() const;
    const std::u16string &ToString16() const { return m_text; }
    const char16_t *c_str() const { return m_text.c_str(); }
    size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    void clear() { m_text.clear(); }

    bool operator==(const CefString &other) const { return m_text == other.m_text; }
    bool operator!=(const CefString &other) const { return m_text != other.m_text; }
    bool operator<(const CefString &other) const { return m_text < other.m_text; }

private:
    std::u16string m_text;
};

namespace cefstr {
std::u16string Utf8ToUtf16(const std::string &utf8);
std::string Utf16ToUtf8(const std::u16string &utf16);
// False for overlong forms, surrogates, values past U+10FFFF and cut sequences.
bool IsValidUtf8(const std::string &text);
// Converts size bytes at data into out; false (out unspecified) when they
// are not valid UTF-8.
bool DecodeValidUtf8(const char *data, size_t size, std::u16string &out);
} // namespace cefstr
