/*
 * Implements the Json value type. Each Json holds a shared_ptr to an immutable JsonValue subclass
 * built from the Value template, and the public accessors forward to virtual methods whose base
 * versions answer zero, false, empty or a shared null when the type does not match. Null and the
 * two booleans are singletons kept in a Statics block that is never destroyed. Dumping writes
 * compact text with ", " and ": " separators, prints whole doubles as plain digits and escapes
 * control bytes and the two line separators. Parsing is a recursive descent over one string with a
 * cursor, the first error message and a nesting limit, and can skip comments.
 */
#include "json11.hpp"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace json11 {

namespace {

// A value inside more than 200 arrays or objects fails to parse, which bounds the recursion of
// parse_json. The top-level value has depth 0.
const int kMaxDepth = 200;

// Doubles beyond int saturate (NaN reads as 0) so that no answer value can make
// the conversion undefined.
int saturated_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    // In range, the value truncates toward zero, so -2.7 gives -2.
    return static_cast<int>(value);
}

void dump_value(std::nullptr_t, std::string &out) {
    out += "null";
}

// Whole numbers below 1e17 print under "%.17g" as their plain digits (no
// exponent, no fraction); ids and time stamps are such numbers, and integer
// conversion is many times cheaper than the formatted one. Negative zero
// keeps its sign through the formatted path.
constexpr double kPlainDigitsLimit = 1e17;

// 24 bytes hold any long long with its sign (at most 20 characters), so to_chars cannot run out of
// room.
void dump_integer(long long value, std::string &out) {
    char buf[24];
    const std::to_chars_result result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, static_cast<size_t>(result.ptr - buf));
}

void dump_value(double value, std::string &out) {
    // JSON has no NaN or infinity, so these are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // 1700000000.0 takes the integer path and prints "1700000000". 0.5 is not whole and -0.0
    // carries a sign bit, so both go to snprintf, which prints "0.5" and "-0".
    if (std::fabs(value) < kPlainDigitsLimit && value == std::trunc(value) && !(value == 0 && std::signbit(value))) {
        dump_integer(static_cast<long long>(value), out);
        return;
    }
    char buf[32];
    // Seventeen significant digits are enough to read the same double back, so 0.1 prints as
    // 0.10000000000000001.
    snprintf(buf, sizeof buf, "%.17g", value);
    out += buf;
}

void dump_value(int value, std::string &out) {
    dump_integer(value, out);
}

void dump_value(bool value, std::string &out) {
    out += value ? "true" : "false";
}

// The escape text of a byte that needs one, null for a byte written as it is.
// 0xE2 begins the line and paragraph separators, which are escaped too; the
// caller looks at the bytes after it.
const char *escape_of(uint8_t ch) {
    switch (ch) {
    case '\\':
        return "\\\\";
    case '"':
        return "\\\"";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return nullptr;
    }
}

// The bound check keeps a 0xE2 near the end of the string from reading past it. Only E2 80 A8 and
// E2 80 A9 match.
bool is_line_separator(const std::string &value, size_t i) {
    return static_cast<uint8_t>(value[i]) == 0xe2 && i + 2 < value.length() &&
           static_cast<uint8_t>(value[i + 1]) == 0x80 &&
           (static_cast<uint8_t>(value[i + 2]) == 0xa8 || static_cast<uint8_t>(value[i + 2]) == 0xa9);
}

// The bytes a string's dump stops at: those with an escape, and 0xE2,
// which may begin a separator. Plain bytes take one look-up each.
constexpr std::array<bool, 256> kDumpStops = [] {
    // Built at compile time. Every control byte 0x00 to 0x1F stops the scan, along with the
    // backslash, the quote and 0xE2.
    std::array<bool, 256> stops{};
    for (int c = 0; c <= 0x1f; ++c) {
        stops[c] = true;
    }
    stops['\\'] = true;
    stops['"'] = true;
    stops[0xe2] = true;
    return stops;
}();

// Runs of bytes that need no escape are copied whole.
void dump_value(const std::string &value, std::string &out) {
    out += '"';
    const char *const data = value.data();
    const size_t length = value.length();
    size_t plainFrom = 0;
    for (size_t i = 0; i < length; i++) {
        const auto uch = static_cast<uint8_t>(data[i]);
        // A 0xE2 that does not start a separator is an ordinary UTF-8 lead byte and stays in the
        // plain run.
        if (!kDumpStops[uch] || (uch == 0xe2 && !is_line_separator(value, i))) {
            continue;
        }
        // Flushes the pending plain run before the escape, so bytes keep their order.
        out.append(value, plainFrom, i - plainFrom);
        if (const char *escape = escape_of(uch)) {
            out += escape;
        } else if (uch <= 0x1f) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", uch);
            out += buf;
        } else {
            // The three-byte separator becomes one six-character escape, and i skips its two
            // continuation bytes.
            out += static_cast<uint8_t>(value[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            i += 2;
        }
        // The next plain run starts after the last byte handled, which is the third byte for a
        // separator.
        plainFrom = i + 1;
    }
    // Writes the tail after the last stop, or the whole string when nothing needed escaping.
    out.append(value, plainFrom, length - plainFrom);
    out += '"';
}

// Elements are separated by ", ", so an array of 1 and 2 dumps as [1, 2].
void dump_value(const Json::array &values, std::string &out) {
    bool first = true;
    out += "[";
    for (const auto &value : values) {
        if (!first) {
            out += ", ";
        }
        value.dump(out);
        first = false;
    }
    out += "]";
}

// Keys come out in std::map order, which sorts them, for example {"a": 1, "b": 2}.
void dump_value(const Json::object &values, std::string &out) {
    bool first = true;
    out += "{";
    for (const auto &kv : values) {
        if (!first) {
            out += ", ";
        }
        dump_value(kv.first, out);
        out += ": ";
        kv.second.dump(out);
        first = false;
    }
    out += "}";
}

} // namespace

template <typename T> bool value_less(const T &a, const T &b) {
    return a < b;
}
// std::nullptr_t has no < operator, so this overload supplies one where no null is less than
// another.
inline bool value_less(std::nullptr_t, std::nullptr_t) {
    return false;
}

// equals and less cast the other value to this same class. That is valid only because Json's ==
// and < check that the two types match before calling them.
template <Json::Type tag, typename T> class Value : public JsonValue {
protected:
    explicit Value(const T &value) : m_value(value) {}
    explicit Value(T &&value) : m_value(std::move(value)) {}

    Json::Type type() const override { return tag; }
    bool equals(const JsonValue *other) const override {
        return m_value == static_cast<const Value<tag, T> *>(other)->m_value;
    }
    bool less(const JsonValue *other) const override {
        return value_less(m_value, static_cast<const Value<tag, T> *>(other)->m_value);
    }
    void dump(std::string &out) const override { dump_value(m_value, out); }

    // Values never change after construction, which lets copies of a Json share one object.
    const T m_value;
};

class JsonDouble final : public Value<Json::NUMBER, double> {
    double number_value() const override { return m_value; }
    int int_value() const override { return saturated_int(m_value); }
    // Compares through number_value, so a JsonDouble and a JsonInt with the same value are equal:
    // Json(1) == Json(1.0).
    bool equals(const JsonValue *other) const override { return m_value == other->number_value(); }
    bool less(const JsonValue *other) const override { return m_value < other->number_value(); }

public:
    explicit JsonDouble(double value) : Value(value) {}
};

class JsonInt final : public Value<Json::NUMBER, int> {
    double number_value() const override { return m_value; }
    int int_value() const override { return m_value; }
    bool equals(const JsonValue *other) const override { return m_value == other->number_value(); }
    // Both NUMBER classes compare through double. That lets an int parsed from "5" and a double
    // 5.0 compare and sort as one number.
    bool less(const JsonValue *other) const override { return m_value < other->number_value(); }

public:
    explicit JsonInt(int value) : Value(value) {}
};

class JsonBoolean final : public Value<Json::BOOL, bool> {
    bool bool_value() const override { return m_value; }

public:
    explicit JsonBoolean(bool value) : Value(value) {}
};

class JsonString final : public Value<Json::STRING, std::string> {
    const std::string &string_value() const override { return m_value; }

public:
    explicit JsonString(const std::string &value) : Value(value) {}
    explicit JsonString(std::string &&value) : Value(std::move(value)) {}
};

class JsonArray final : public Value<Json::ARRAY, Json::array> {
    const Json::array &array_items() const override { return m_value; }
    const Json &operator[](size_t i) const override;

public:
    explicit JsonArray(const Json::array &value) : Value(value) {}
    explicit JsonArray(Json::array &&value) : Value(std::move(value)) {}
};

class JsonObject final : public Value<Json::OBJECT, Json::object> {
    const Json::object &object_items() const override { return m_value; }
    const Json &operator[](const std::string &key) const override;

public:
    explicit JsonObject(const Json::object &value) : Value(value) {}
    explicit JsonObject(Json::object &&value) : Value(std::move(value)) {}
};

class JsonNull final : public Value<Json::NUL, std::nullptr_t> {
public:
    JsonNull() : Value(nullptr) {}
};

namespace {

struct Statics {
    // Every default Json, null Json and bool Json points at one of these three objects, so none of
    // them allocates.
    const std::shared_ptr<JsonValue> null = std::make_shared<JsonNull>();
    const std::shared_ptr<JsonValue> t = std::make_shared<JsonBoolean>(true);
    const std::shared_ptr<JsonValue> f = std::make_shared<JsonBoolean>(false);
    const std::string empty_string;
    const std::vector<Json> empty_vector;
    const std::map<std::string, Json> empty_map;
};

// Never destroyed: threads that outlive main (network answers, engine
// callbacks) may still make values while the program's statics go.
const Statics &statics() {
    static const Statics *const s = new Statics{};
    return *s;
}

// Missing keys and out-of-range indexes return a reference to this one object. The reference stays
// valid for the whole program.
const Json &static_null() {
    static const Json *const json_null = new Json();
    return *json_null;
}

} // namespace

Json::Json() noexcept : m_ptr(statics().null) {}
Json::Json(std::nullptr_t) noexcept : m_ptr(statics().null) {}
Json::Json(double value) : m_ptr(std::make_shared<JsonDouble>(value)) {}
Json::Json(int value) : m_ptr(std::make_shared<JsonInt>(value)) {}
// The two booleans are shared, so copies of true or false all point at the same object.
Json::Json(bool value) : m_ptr(value ? statics().t : statics().f) {}
Json::Json(const std::string &value) : m_ptr(std::make_shared<JsonString>(value)) {}
Json::Json(std::string &&value) : m_ptr(std::make_shared<JsonString>(std::move(value))) {}
Json::Json(const char *value) : m_ptr(std::make_shared<JsonString>(value)) {}
Json::Json(const Json::array &values) : m_ptr(std::make_shared<JsonArray>(values)) {}
Json::Json(Json::array &&values) : m_ptr(std::make_shared<JsonArray>(std::move(values))) {}
Json::Json(const Json::object &values) : m_ptr(std::make_shared<JsonObject>(values)) {}
Json::Json(Json::object &&values) : m_ptr(std::make_shared<JsonObject>(std::move(values))) {}

Json::Type Json::type() const {
    return m_ptr->type();
}
double Json::number_value() const {
    return m_ptr->number_value();
}
int Json::int_value() const {
    return m_ptr->int_value();
}
bool Json::bool_value() const {
    return m_ptr->bool_value();
}
const std::string &Json::string_value() const {
    return m_ptr->string_value();
}
const std::vector<Json> &Json::array_items() const {
    return m_ptr->array_items();
}
const std::map<std::string, Json> &Json::object_items() const {
    return m_ptr->object_items();
}
const Json &Json::operator[](size_t i) const {
    return (*m_ptr)[i];
}
const Json &Json::operator[](const std::string &key) const {
    return (*m_ptr)[key];
}

// These defaults answer for the wrong type, so Json("x").int_value() gives 0 and Json(3)["k"]
// gives null.
double JsonValue::number_value() const {
    return 0;
}
int JsonValue::int_value() const {
    return 0;
}
bool JsonValue::bool_value() const {
    return false;
}
const std::string &JsonValue::string_value() const {
    return statics().empty_string;
}
const std::vector<Json> &JsonValue::array_items() const {
    return statics().empty_vector;
}
const std::map<std::string, Json> &JsonValue::object_items() const {
    return statics().empty_map;
}
const Json &JsonValue::operator[](size_t) const {
    return static_null();
}
const Json &JsonValue::operator[](const std::string &) const {
    return static_null();
}

// A missing key gives the shared null instead of inserting a new member.
const Json &JsonObject::operator[](const std::string &key) const {
    const auto iter = m_value.find(key);
    return (iter == m_value.end()) ? static_null() : iter->second;
}

const Json &JsonArray::operator[](size_t i) const {
    // An index past the end gives null, so index 5 of [1, 2] reads as null.
    if (i >= m_value.size()) {
        return static_null();
    }
    return m_value[i];
}

bool Json::operator==(const Json &other) const {
    // Pointer identity settles shared singletons and copies without calling into the values.
    if (m_ptr == other.m_ptr) {
        return true;
    }
    if (m_ptr->type() != other.m_ptr->type()) {
        return false;
    }
    return m_ptr->equals(other.m_ptr.get());
}

bool Json::operator<(const Json &other) const {
    if (m_ptr == other.m_ptr) {
        return false;
    }
    if (m_ptr->type() != other.m_ptr->type()) {
        // Values of different types sort by the enum order: NUL, NUMBER, BOOL, STRING, ARRAY,
        // OBJECT.
        return m_ptr->type() < other.m_ptr->type();
    }
    return m_ptr->less(other.m_ptr.get());
}

void Json::dump(std::string &out) const {
    m_ptr->dump(out);
}

namespace {

// Printable characters come out as 'c' (code) and all others as their code alone. The longest
// form, "'x' (127)", fits the 12-byte buffer.
std::string esc(char c) {
    char buf[12];
    if (static_cast<uint8_t>(c) >= 0x20 && static_cast<uint8_t>(c) <= 0x7f) {
        snprintf(buf, sizeof buf, "'%c' (%d)", c, c);
    } else {
        snprintf(buf, sizeof buf, "(%d)", c);
    }
    return std::string(buf);
}

inline bool in_range(long x, long lower, long upper) {
    return (x >= lower && x <= upper);
}

// str is the whole input and i is the cursor. Reading str[i] when i equals size() gives the
// terminating '\0', which no scan test matches, so each loop stops at the end of input.
struct JsonParser final {
    const std::string &str;
    size_t i;
    std::string &err;
    bool failed;
    const JsonParse strategy;

    Json fail(std::string &&msg) { return fail(std::move(msg), Json()); }

    // Only the first message is kept. Later failures while the recursion unwinds do not overwrite
    // it.
    template <typename T> T fail(std::string &&msg, const T err_ret) {
        if (!failed) {
            err = std::move(msg);
        }
        failed = true;
        return err_ret;
    }

    void consume_whitespace() {
        while (str[i] == ' ' || str[i] == '\r' || str[i] == '\n' || str[i] == '\t') {
            i++;
        }
    }

    bool consume_comment() {
        bool comment_found = false;
        if (str[i] == '/') {
            i++;
            if (i == str.size()) {
                return fail("unexpected end of input after start of comment", false);
            }
            if (str[i] == '/') {
                i++;
                while (i < str.size() && str[i] != '\n') {
                    i++;
                }
                comment_found = true;
            } else if (str[i] == '*') {
                i++;
                if (i > str.size() - 2) {
                    return fail("unexpected end of input inside multi-line comment", false);
                }
                while (!(str[i] == '*' && str[i + 1] == '/')) {
                    i++;
                    if (i > str.size() - 2) {
                        return fail("unexpected end of input inside multi-line comment", false);
                    }
                }
                i += 2;
                comment_found = true;
            } else {
                return fail("malformed comment", false);
            }
        }
        return comment_found;
    }

    // Whitespace and comments may alternate, so the loop runs until a round finds no comment.
    void consume_garbage() {
        consume_whitespace();
        if (strategy == JsonParse::COMMENTS) {
            bool comment_found = false;
            do {
                comment_found = consume_comment();
                if (failed) {
                    return;
                }
                consume_whitespace();
            } while (comment_found);
        }
    }

    // Returns 0 on failure or at the end of input, so callers must check failed rather than the
    // returned character.
    char get_next_token() {
        consume_garbage();
        if (failed) {
            return static_cast<char>(0);
        }
        if (i == str.size()) {
            return fail("unexpected end of input", static_cast<char>(0));
        }
        return str[i++];
    }

    // A negative value means nothing is pending and writes nothing. For example, 0xE9 encodes as
    // C3 A9.
    static void encode_utf8(long pt, std::string &out) {
        if (pt < 0) {
            return;
        }
        if (pt < 0x80) {
            out += static_cast<char>(pt);
        } else if (pt < 0x800) {
            out += static_cast<char>((pt >> 6) | 0xC0);
            out += static_cast<char>((pt & 0x3F) | 0x80);
        } else if (pt < 0x10000) {
            out += static_cast<char>((pt >> 12) | 0xE0);
            out += static_cast<char>(((pt >> 6) & 0x3F) | 0x80);
            out += static_cast<char>((pt & 0x3F) | 0x80);
        } else {
            out += static_cast<char>((pt >> 18) | 0xF0);
            out += static_cast<char>(((pt >> 12) & 0x3F) | 0x80);
            out += static_cast<char>(((pt >> 6) & 0x3F) | 0x80);
            out += static_cast<char>((pt & 0x3F) | 0x80);
        }
    }

    std::string parse_string() {
        std::string out;
        long last_escaped_codepoint = -1;
        while (true) {
            if (i == str.size()) {
                return fail("unexpected end of input in string", "");
            }
            char ch = str[i++];
            if (ch == '"') {
                encode_utf8(last_escaped_codepoint, out);
                return out;
            }
            // Bytes 0x80 and above fall outside this range whether char is signed or not, so UTF-8
            // text is copied unchanged.
            if (in_range(ch, 0, 0x1f)) {
                return fail("unescaped " + esc(ch) + " in string", "");
            }
            if (ch != '\\') {
                encode_utf8(last_escaped_codepoint, out);
                last_escaped_codepoint = -1;
                out += ch;
                continue;
            }
            if (i == str.size()) {
                return fail("unexpected end of input in string", "");
            }
            ch = str[i++];
            if (ch == 'u') {
                // substr returns fewer than four characters near the end of input, which is caught
                // just below.
                std::string hex = str.substr(i, 4);
                if (hex.length() < 4) {
                    return fail("bad \\u escape: " + hex, "");
                }
                for (size_t j = 0; j < 4; j++) {
                    if (!in_range(hex[j], 'a', 'f') && !in_range(hex[j], 'A', 'F') && !in_range(hex[j], '0', '9')) {
                        return fail("bad \\u escape: " + hex, "");
                    }
                }
                // The four digits were already checked as hex, so strtol reads all of them.
                const long codepoint = strtol(hex.data(), nullptr, 16);
                if (in_range(last_escaped_codepoint, 0xD800, 0xDBFF) && in_range(codepoint, 0xDC00, 0xDFFF)) {
                    encode_utf8((((last_escaped_codepoint - 0xD800) << 10) | (codepoint - 0xDC00)) + 0x10000, out);
                    last_escaped_codepoint = -1;
                } else {
                    encode_utf8(last_escaped_codepoint, out);
                    last_escaped_codepoint = codepoint;
                }
                i += 4;
                continue;
            }
            encode_utf8(last_escaped_codepoint, out);
            last_escaped_codepoint = -1;
            if (ch == 'b') {
                out += '\b';
            } else if (ch == 'f') {
                out += '\f';
            } else if (ch == 'n') {
                out += '\n';
            } else if (ch == 'r') {
                out += '\r';
            } else if (ch == 't') {
                out += '\t';
            } else if (ch == '"' || ch == '\\' || ch == '/') {
                out += ch;
            } else {
                return fail("invalid escape character " + esc(ch), "");
            }
        }
    }

    Json parse_number() {
        const size_t start_pos = i;
        if (str[i] == '-') {
            i++;
        }
        if (str[i] == '0') {
            i++;
            if (in_range(str[i], '0', '9')) {
                return fail("leading 0s not permitted in numbers");
            }
        } else if (in_range(str[i], '1', '9')) {
            i++;
            while (in_range(str[i], '0', '9')) {
                i++;
            }
        } else {
            return fail("invalid " + esc(str[i]) + " in number");
        }
        // Integers with no fraction or exponent become an int via atoi. A sign counts toward the
        // length. With a 32-bit int, digits10 is 9, so "123456789" and "-12345678" are ints while
        // "1234567890" falls through to strtod. Nine characters can never overflow an int.
        if (str[i] != '.' && str[i] != 'e' && str[i] != 'E' &&
            (i - start_pos) <= static_cast<size_t>(std::numeric_limits<int>::digits10)) {
            return std::atoi(str.c_str() + start_pos);
        }
        if (str[i] == '.') {
            i++;
            if (!in_range(str[i], '0', '9')) {
                return fail("at least one digit required in fractional part");
            }
            while (in_range(str[i], '0', '9')) {
                i++;
            }
        }
        if (str[i] == 'e' || str[i] == 'E') {
            i++;
            if (str[i] == '+' || str[i] == '-') {
                i++;
            }
            if (!in_range(str[i], '0', '9')) {
                return fail("at least one digit required in exponent");
            }
            while (in_range(str[i], '0', '9')) {
                i++;
            }
        }
        // strtod rereads the text from the start, and that text has already been checked against
        // the JSON number grammar.
        return std::strtod(str.c_str() + start_pos, nullptr);
    }

    // The first letter was already taken by get_next_token, so this steps back and compares the
    // whole word. "nul" fails with "expected null, got nul".
    Json expect(const std::string &expected, Json res) {
        assert(i != 0);
        i--;
        if (str.compare(i, expected.length(), expected) == 0) {
            i += expected.length();
            return res;
        }
        return fail("parse error: expected " + expected + ", got " + str.substr(i, expected.length()));
    }

    Json parse_json(int depth) {
        if (depth > kMaxDepth) {
            return fail("exceeded maximum nesting depth");
        }
        char ch = get_next_token();
        if (failed) {
            return Json();
        }
        if (ch == '-' || (ch >= '0' && ch <= '9')) {
            // Steps back so that parse_number sees the sign or first digit.
            i--;
            return parse_number();
        }
        if (ch == 't') {
            return expect("true", true);
        }
        if (ch == 'f') {
            return expect("false", false);
        }
        if (ch == 'n') {
            return expect("null", Json());
        }
        if (ch == '"') {
            return parse_string();
        }
        if (ch == '{') {
            return parse_object(depth);
        }
        if (ch == '[') {
            return parse_array(depth);
        }
        return fail("expected value, got " + esc(ch));
    }

    Json parse_object(int depth) {
        std::map<std::string, Json> data;
        char ch = get_next_token();
        if (ch == '}') {
            return data;
        }
        while (true) {
            if (ch != '"') {
                return fail("expected '\"' in object, got " + esc(ch));
            }
            std::string key = parse_string();
            if (failed) {
                return Json();
            }
            ch = get_next_token();
            if (ch != ':') {
                return fail("expected ':' in object, got " + esc(ch));
            }
            // A repeated key overwrites the earlier value, so the last one wins.
            data[std::move(key)] = parse_json(depth + 1);
            if (failed) {
                return Json();
            }
            ch = get_next_token();
            if (ch == '}') {
                break;
            }
            if (ch != ',') {
                return fail("expected ',' in object, got " + esc(ch));
            }
            // The token after a comma must be a quote, so a trailing comma as in {"a": 1,} fails
            // with "got '}'".
            ch = get_next_token();
        }
        return data;
    }

    Json parse_array(int depth) {
        std::vector<Json> data;
        char ch = get_next_token();
        if (ch == ']') {
            return data;
        }
        while (true) {
            // Steps back so that parse_json rereads the token just taken as the first character of
            // the element.
            i--;
            data.push_back(parse_json(depth + 1));
            if (failed) {
                return Json();
            }
            ch = get_next_token();
            if (ch == ']') {
                break;
            }
            if (ch != ',') {
                return fail("expected ',' in list, got " + esc(ch));
            }
            // Only skips whitespace and comments; the loop top steps back again. A trailing comma
            // as in [1,] then fails in parse_json with "expected value, got ']'".
            ch = get_next_token();
            (void)ch;
        }
        return data;
    }
};

} // namespace

// err is written only on failure, so a caller that tests err.empty() must pass an empty string.
// Any failure returns null.
Json Json::parse(const std::string &in, std::string &err, JsonParse strategy) {
    JsonParser parser{in, 0, err, false, strategy};
    Json result = parser.parse_json(0);
    parser.consume_garbage();
    if (parser.failed) {
        return Json();
    }
    // Whitespace and comments after the value are allowed, but anything else fails. "1 2" reports
    // a trailing '2'.
    if (parser.i != in.size()) {
        return parser.fail("unexpected trailing " + esc(in[parser.i]));
    }
    return result;
}

// parser_stop_pos ends just after the last value that parsed fully and the garbage after it. When
// a value fails, a null is still appended before the loop stops. For "1 2 " the result is [1, 2]
// with stop position 4.
std::vector<Json> Json::parse_multi(const std::string &in, std::string::size_type &parser_stop_pos, std::string &err,
                                    JsonParse strategy) {
    JsonParser parser{in, 0, err, false, strategy};
    parser_stop_pos = 0;
    std::vector<Json> json_vec;
    while (parser.i != in.size() && !parser.failed) {
        json_vec.push_back(parser.parse_json(0));
        if (parser.failed) {
            break;
        }
        parser.consume_garbage();
        if (parser.failed) {
            break;
        }
        parser_stop_pos = parser.i;
    }
    return json_vec;
}

bool Json::has_shape(const shape &types, std::string &err) const {
    if (!is_object()) {
        err = "expected JSON object, got " + dump();
        return false;
    }
    const auto &obj_items = object_items();
    for (const auto &item : types) {
        const auto it = obj_items.find(item.first);
        // A listed key that is missing or has another type fails. err then holds the whole
        // object's dump.
        if (it == obj_items.cend() || it->second.type() != item.second) {
            err = "bad type for " + item.first + " in " + dump();
            return false;
        }
    }
    return true;
}

} // namespace json11
