/*
 * Turns an engine call and its arguments into one text line for the call record. Overloads of Text
 * pick a rendering per argument type, Field builds "name=value" pieces for records, and Call joins
 * everything as "name(a, b)". Calls with the same arguments always produce the same text.
 */
#pragma once

// Text of one recorded engine call: "name(arg, arg)". Null texts read "null",
// views "view" or "null", bools "true"/"false".

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

namespace callformat {

inline std::string Text(const char *value) {
    return value ? std::string(value) : std::string("null");
}
inline std::string Text(const std::string &value) {
    return value;
}
inline std::string Text(bool value) {
    return value ? "true" : "false";
}
// Handles print only their presence, so recorded lines do not depend on addresses.
inline std::string Text(void *view) {
    return view ? "view" : "null";
}
inline std::string Text(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
// Covers every integer and enum type. Enums go through long long so negative codes keep their
// sign, e.g. ERR_USER_SIG_INVALID prints "-3320". A bool picks the exact non-template overload
// instead, and a char prints as a number.
template <class T, class = std::enable_if_t<std::is_integral<T>::value || std::is_enum<T>::value>>
std::string Text(T value) {
    if constexpr (std::is_enum<T>::value) {
        return std::to_string(static_cast<long long>(value));
    } else {
        return std::to_string(value);
    }
}

// A record field: "name=value".
template <class T> std::string Field(const char *name, const T &value) {
    return std::string(name) + "=" + Text(value);
}

// End of the recursion once every argument has been appended.
inline void Append(std::string &) {}
template <class T, class... Rest> void Append(std::string &out, const T &first, const Rest &...rest) {
    // out is never empty here because Call starts it with "name(". A comma goes before every
    // argument but the first, e.g. Call("f", 1, true) gives "f(1, true)".
    if (out.back() != '(') {
        out += ", ";
    }
    out += Text(first);
    Append(out, rest...);
}

template <class... Args> std::string Call(const char *name, const Args &...args) {
    std::string out = std::string(name) + "(";
    Append(out, args...);
    return out + ")";
}

} // namespace callformat
