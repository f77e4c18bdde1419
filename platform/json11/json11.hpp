// A small JSON value type with the interface and the exact text output of the
// json11 library that the client's wire formats were written against.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace json11 {

enum JsonParse { STANDARD, COMMENTS };

class JsonValue;

// Copying a Json copies only its shared pointer. The value it points to never changes, so copies
// can share it.
class Json final {
public:
    // This order also decides how values of different types sort under operator<.
    enum Type { NUL, NUMBER, BOOL, STRING, ARRAY, OBJECT };

    typedef std::vector<Json> array;
    typedef std::map<std::string, Json> object;

    Json() noexcept;
    Json(std::nullptr_t) noexcept;
    Json(double value);
    // Parsed integers of up to nine characters (with a 32-bit int) are stored as int and others as
    // double. Both report NUMBER and compare by value.
    Json(int value);
    Json(bool value);
    Json(const std::string &value);
    Json(std::string &&value);
    // Without this overload, a string literal would convert to bool, because a pointer-to-bool
    // conversion beats the user-defined conversion to std::string.
    Json(const char *value);
    Json(const array &values);
    Json(array &&values);
    Json(const object &values);
    Json(object &&values);

    // Anything with a to_json() member.
    template <class T, class = decltype(&T::to_json)> Json(const T &t) : Json(t.to_json()) {}

    // Map-like containers with string keys.
    template <class M, typename std::enable_if<
                           std::is_constructible<std::string, decltype(std::declval<M>().begin()->first)>::value &&
                               std::is_constructible<Json, decltype(std::declval<M>().begin()->second)>::value,
                           int>::type = 0>
    Json(const M &m) : Json(object(m.begin(), m.end())) {}

    // Vector-like containers.
    template <class V, typename std::enable_if<std::is_constructible<Json, decltype(*std::declval<V>().begin())>::value,
                                               int>::type = 0>
    Json(const V &v) : Json(array(v.begin(), v.end())) {}

    // Keeps a pointer from silently turning into a bool.
    Json(void *) = delete;

    Type type() const;

    bool is_null() const { return type() == NUL; }
    bool is_number() const { return type() == NUMBER; }
    bool is_bool() const { return type() == BOOL; }
    bool is_string() const { return type() == STRING; }
    bool is_array() const { return type() == ARRAY; }
    bool is_object() const { return type() == OBJECT; }

    double number_value() const;
    int int_value() const;
    bool bool_value() const;
    const std::string &string_value() const;
    const array &array_items() const;
    const object &object_items() const;

    // A missing index or key gives a shared null value.
    const Json &operator[](size_t i) const;
    // Wrong-type lookups also give null, for example a key looked up on an array.
    const Json &operator[](const std::string &key) const;

    void dump(std::string &out) const;
    std::string dump() const {
        std::string out;
        dump(out);
        return out;
    }

    static Json parse(const std::string &in, std::string &err, JsonParse strategy = JsonParse::STANDARD);
    // A null pointer returns a null value and sets err to "null input".
    static Json parse(const char *in, std::string &err, JsonParse strategy = JsonParse::STANDARD) {
        if (in) {
            return parse(std::string(in), err, strategy);
        }
        err = "null input";
        return nullptr;
    }
    // Reads values one after another from in and stops at the end of input or at the first error.
    static std::vector<Json> parse_multi(const std::string &in, std::string::size_type &parser_stop_pos,
                                         std::string &err, JsonParse strategy = JsonParse::STANDARD);
    static std::vector<Json> parse_multi(const std::string &in, std::string &err,
                                         JsonParse strategy = JsonParse::STANDARD) {
        std::string::size_type parser_stop_pos;
        return parse_multi(in, parser_stop_pos, err, strategy);
    }

    // Numbers compare by value across int and double. Other values compare only against the same
    // type.
    bool operator==(const Json &rhs) const;
    // Values sort first by Type and then by value. Arrays and objects compare element by element
    // through their containers.
    bool operator<(const Json &rhs) const;
    bool operator!=(const Json &rhs) const { return !(*this == rhs); }
    bool operator<=(const Json &rhs) const { return !(rhs < *this); }
    bool operator>(const Json &rhs) const { return (rhs < *this); }
    bool operator>=(const Json &rhs) const { return !(*this < rhs); }

    // True when this is an object whose listed members have the listed types.
    typedef std::initializer_list<std::pair<std::string, Type>> shape;
    bool has_shape(const shape &types, std::string &err) const;

private:
    // Every constructor points this at a value object, and each accessor forwards through it.
    std::shared_ptr<JsonValue> m_ptr;
};

// Internal value base; exposed only so that Json can hold it.
class JsonValue {
protected:
    friend class Json;
    // JsonInt and JsonDouble call number_value on another JsonValue through a base pointer, which
    // needs this friendship because the method is protected.
    friend class JsonInt;
    friend class JsonDouble;
    virtual Json::Type type() const = 0;
    virtual bool equals(const JsonValue *other) const = 0;
    virtual bool less(const JsonValue *other) const = 0;
    virtual void dump(std::string &out) const = 0;
    // These base versions return 0, false, empty containers or the shared null. Each subclass
    // overrides only the accessor for its own type.
    virtual double number_value() const;
    virtual int int_value() const;
    virtual bool bool_value() const;
    virtual const std::string &string_value() const;
    virtual const Json::array &array_items() const;
    virtual const Json &operator[](size_t i) const;
    virtual const Json::object &object_items() const;
    virtual const Json &operator[](const std::string &key) const;
    virtual ~JsonValue() = default;
};

} // namespace json11
