#pragma once

// Text of one recorded call: "name(arg, arg)". Null texts read "null",
// handles "handle" or "null", node lists "[a, b]" or "null", bools
// "true"/"false", floats in their shortest usual form ("0.4").

#include <sstream>
#include <string>
#include <type_traits>

namespace effectcall {

struct Handle {
    explicit Handle(const void *h) : text(h ? "handle" : "null") {}
    std::string text;
};

struct List {
    List(const char *const *items, int count) {
        if (items == nullptr) {
            text = "null";
            return;
        }
        text = "[";
        for (int i = 0; i < count; ++i) {
            text += (i ? ", " : "") + std::string(items[i] ? items[i] : "null");
        }
        text += "]";
    }
    std::string text;
};

inline std::string Text(const char *value) {
    return value ? std::string(value) : std::string("null");
}
inline std::string Text(const Handle &value) {
    return value.text;
}
inline std::string Text(const List &value) {
    return value.text;
}
inline std::string Text(bool value) {
    return value ? "true" : "false";
}
inline std::string Text(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}
template <class T, class = std::enable_if_t<std::is_integral<T>::value>> std::string Text(T value) {
    return std::to_string(value);
}

template <class... Args> std::string Call(const char *name, const Args &...args) {
    std::string out = std::string(name) + "(";
    bool first = true;
    ((out += (first ? "" : ", ") + Text(args), first = false), ...);
    return out + ")";
}

} // namespace effectcall
