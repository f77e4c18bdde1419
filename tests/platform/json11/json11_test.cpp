/*
 * Golden-text tests for the json11 library. Two parameterised tables drive most of it: one pairs
 * values with the exact text dump() must give, the other pairs input texts with either the type
 * and re-dumped text parse() must give or the exact error message. Further tests check number
 * formatting against snprintf "%.17g", the nine-character rule that picks int or double when
 * parsing, and clamping in int_value(). They also cover the defaults accessors give on the wrong
 * type, comparison of numbers across int and double, the nesting-depth limit, and that parsing a
 * dump gives back an equal value. Each table names its gtest instances after the row's name field,
 * so a failure names the row.
 */
#include <json11.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

using json11::Json;

// One row of the dump table. name becomes the gtest instance suffix, so it must be unique in the
// table and use only letters, digits and underscores. text is the whole expected output, compared
// byte for byte.
struct DumpCase {
    const char *name;
    Json value;
    std::string text;
};

class Json11Dump : public testing::TestWithParam<DumpCase> {};

// The comparison is on the whole string, so extra spaces or a different escape form fail just as a
// wrong value does.
TEST_P(Json11Dump, MatchesGoldenText) {
    EXPECT_EQ(GetParam().value.dump(), GetParam().text);
}

// 0.1 shows all 17 significant digits rather than the shortest form, while 3.0 and the time stamp
// print with no decimal point. 99999999999999984 has 17 digits and stays plain, but 1e17 would
// need 18 digits, so it turns into exponent form. NaN and infinity have no JSON form and come out
// as null. U+2028 and U+2029 are escaped, while 0x7f, other UTF-8 and a cut-off three-byte
// sequence pass through unchanged. Object keys are sorted bytewise, so "B" comes before "a".
INSTANTIATE_TEST_SUITE_P(
    Golden, Json11Dump,
    testing::Values(
        DumpCase{"null", Json(), "null"}, DumpCase{"true", Json(true), "true"}, DumpCase{"int", Json(-42), "-42"},
        DumpCase{"double", Json(0.1), "0.10000000000000001"}, DumpCase{"whole_double", Json(3.0), "3"},
        DumpCase{"negative_zero", Json(-0.0), "-0"}, DumpCase{"time_stamp", Json(1765700000.0), "1765700000"},
        DumpCase{"below_1e17", Json(99999999999999984.0), "99999999999999984"},
        DumpCase{"at_1e17", Json(1e17), "1e+17"}, DumpCase{"int_min", Json(INT_MIN), "-2147483648"},
        DumpCase{"nan", Json(std::nan("")), "null"}, DumpCase{"inf", Json(HUGE_VAL), "null"},
        DumpCase{"escapes", Json("q\"b\\s\b\f\n\r\t/"), R"("q\"b\\s\b\f\n\r\t/")"},
        DumpCase{"control", Json(std::string("a\x01\x1f", 3)), R"("a\u0001\u001f")"},
        DumpCase{"nul_byte", Json(std::string("\0", 1)), R"("\u0000")"},
        DumpCase{"line_separators", Json("x\u2028y\u2029z"), R"("x\u2028y\u2029z")"},
        DumpCase{"separators_at_the_ends", Json("\u2028mid\u2029"), R"("\u2028mid\u2029")"},
        DumpCase{"cut_separator_kept", Json("a\xe2\x80"), "\"a\xe2\x80\""},
        DumpCase{"escapes_back_to_back", Json("\"\"\\\x7f\t"), "\"\\\"\\\"\\\\\x7f\\t\""},
        DumpCase{"utf8_kept", Json("中文\xe2\x80\xa7"), "\"中文\xe2\x80\xa7\""},
        DumpCase{"empty_array", Json(Json::array{}), "[]"}, DumpCase{"empty_object", Json(Json::object{}), "{}"},
        DumpCase{"array", Json(Json::array{1, "a", nullptr}), R"([1, "a", null])"},
        DumpCase{"sorted_nested",
                 Json(Json::object{{"b", Json::object{{"z", 1}, {"a", false}}}, {"a", Json::array{}}, {"B", 2}}),
                 R"({"B": 2, "a": [], "b": {"a": false, "z": 1}})"}),
    [](const testing::TestParamInfo<DumpCase> &info) { return std::string(info.param.name); });

// One row of the parse table. For failing rows, type is never checked and dumped must stay empty.
// For passing rows, error is never checked.
struct ParseCase {
    const char *name;
    std::string text;
    Json::Type type;
    std::string dumped; // empty when parsing must fail
    std::string error;
};

class Json11Parse : public testing::TestWithParam<ParseCase> {};

// An empty dumped selects the failure branch, so a row that should succeed cannot expect an empty
// dump.
TEST_P(Json11Parse, GivesValueOrError) {
    const ParseCase &c = GetParam();
    std::string err;
    // parse writes its message into err, which starts empty, so a success must leave it untouched.
    const Json value = Json::parse(c.text, err);
    if (c.dumped.empty()) {
        EXPECT_TRUE(value.is_null());
        EXPECT_EQ(err, c.error);
    } else {
        EXPECT_EQ(err, "");
        EXPECT_EQ(value.type(), c.type);
        EXPECT_EQ(value.dump(), c.dumped);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Golden, Json11Parse,
    testing::Values(
        ParseCase{"nine_chars_int", "123456789", Json::NUMBER, "123456789", ""},
        ParseCase{"ten_chars_double", "1234567890", Json::NUMBER, "1234567890", ""},
        ParseCase{"signed_nine_chars", "-12345678", Json::NUMBER, "-12345678", ""},
        ParseCase{"signed_ten_chars", "-123456789", Json::NUMBER, "-123456789", ""},
        ParseCase{"fraction", "0.5", Json::NUMBER, "0.5", ""}, ParseCase{"exponent", "1e3", Json::NUMBER, "1000", ""},
        ParseCase{"surrogates", R"("\ud83d\ude00")", Json::STRING, "\"\xf0\x9f\x98\x80\"", ""},
        ParseCase{"escapes", R"("\/\u00e9")", Json::STRING, "\"/\xc3\xa9\"", ""},
        ParseCase{"object", R"( {"b":1 , "a":[true,null]} )", Json::OBJECT, R"({"a": [true, null], "b": 1})", ""},
        ParseCase{"raw_space_in_string", "\"a b\"", Json::STRING, "\"a b\"", ""},
        ParseCase{"raw_unit_separator_in_string", "\"a\x1f\"", Json::NUL, "", "unescaped (31) in string"},
        ParseCase{"leading_zero", "01", Json::NUL, "", "leading 0s not permitted in numbers"},
        ParseCase{"empty", "", Json::NUL, "", "unexpected end of input"},
        ParseCase{"trailing", "1 x", Json::NUL, "", "unexpected trailing 'x' (120)"},
        ParseCase{"bad_value", "?", Json::NUL, "", "expected value, got '?' (63)"},
        ParseCase{"bad_literal", "tru", Json::NUL, "", "parse error: expected true, got tru"},
        ParseCase{"missing_colon", R"({"a" 1})", Json::NUL, "", "expected ':' in object, got '1' (49)"},
        ParseCase{"bad_list", "[1 2]", Json::NUL, "", "expected ',' in list, got '2' (50)"},
        ParseCase{"unterminated", R"("abc)", Json::NUL, "", "unexpected end of input in string"},
        ParseCase{"raw_control", "\"a\nb\"", Json::NUL, "", "unescaped (10) in string"},
        ParseCase{"bad_escape", R"("\x")", Json::NUL, "", "invalid escape character 'x' (120)"},
        ParseCase{"bad_unicode", R"("\u12g4")", Json::NUL, "", "bad \\u escape: 12g4"},
        ParseCase{"no_fraction_digit", "1.", Json::NUL, "", "at least one digit required in fractional part"},
        ParseCase{"no_exponent_digit", "1e", Json::NUL, "", "at least one digit required in exponent"}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// Numbers are written as "%.17g" writes them, whole numbers included, on
// either side of every border where the text changes shape.
TEST(Json11, NumbersDumpAsPrintfWritesThem) {
    // This is 2 to the power 53, above which doubles are 2 apart. That is why p53 + 2 is the next
    // value that can be stored.
    const double p53 = 9007199254740992.0;
    // The values sit on both sides of each change in shape. 1e-7 and 1e17 switch to exponent form,
    // INT_MAX and INT_MIN bound the int range, and 4.9e-324 is the smallest subnormal. The ones
    // with .5 and .25 check that a fraction is not dropped.
    const std::vector<double> values = {
        0.0,     -0.0,      1.0,          -1.0,    0.5,    -2.5,     1e-7,       123456789.0,  1234567890, -1234567890,
        INT_MAX, INT_MIN,   p53,          p53 + 2, -p53,   -p53 - 2, 1e16,       -1e16,        1e17,       -1e17,
        9.9e16,  1e17 - 16, -(1e17 - 16), 1e300,   -1e300, 4.9e-324, 1e16 + 0.5, 2.0e15 + 0.25};
    for (const double value : values) {
        char expected[32];
        // The expected text comes from the platform's own printf at run time. The longest %.17g
        // form, such as -1.2345678901234567e-308, has 24 characters, which fits in 32 with its
        // NUL.
        snprintf(expected, sizeof expected, "%.17g", value);
        EXPECT_EQ(Json(value).dump(), expected) << expected;
        // The same value inside an array checks that nested numbers use the same formatting.
        EXPECT_EQ(Json(Json::array{value}).dump(), std::string("[") + expected + "]") << expected;
    }
}

TEST(Json11, NineCharacterBorderDecidesIntOrDouble) {
    std::string err;
    // The text that fits in nine characters is read with atoi; longer ones become doubles.
    EXPECT_EQ(Json::parse("999999999", err).int_value(), 999999999);
    // 9999999999 is larger than INT_MAX (2147483647), so it keeps its value only as a double.
    EXPECT_DOUBLE_EQ(Json::parse("9999999999", err).number_value(), 9999999999.0);
    // The sign counts toward the nine: "-99999999" is nine characters, so it is read as an int.
    EXPECT_EQ(Json::parse("-99999999", err).int_value(), -99999999);
}

TEST(Json11, IntValueSaturatesBeyondIntRange) {
    std::string err;
    EXPECT_EQ(Json::parse("1e10", err).int_value(), INT_MAX);
    EXPECT_EQ(Json::parse("-1e10", err).int_value(), INT_MIN);
    EXPECT_EQ(Json::parse("1e400", err).int_value(), INT_MAX);
    // A number reached through operator[] on a parsed object clamps the same way.
    EXPECT_EQ(Json::parse("{\"code\":1e10}", err)["code"].int_value(), INT_MAX);
    EXPECT_EQ(Json::parse("2147483646.9", err).int_value(), 2147483646);
    EXPECT_EQ(Json::parse("-2147483647.5", err).int_value(), -2147483647);
    EXPECT_EQ(Json(std::nan("")).int_value(), 0);
}

// A number read as int truncates, so 2.7 gives 2. A value of another type gives 0, false, an empty
// string or an empty map. A missing key, an index past the end, or a numeric index into an object
// gives null.
TEST(Json11, AccessorsGiveDefaultsForOtherTypes) {
    const Json value = Json::object{{"n", 2.7}, {"s", "x"}, {"a", Json::array{1}}};
    EXPECT_EQ(value["n"].int_value(), 2);
    EXPECT_EQ(value["s"].int_value(), 0);
    EXPECT_EQ(value["s"].bool_value(), false);
    EXPECT_TRUE(value["missing"].is_null());
    EXPECT_TRUE(value["a"][5].is_null());
    EXPECT_TRUE(value[0].is_null());
    EXPECT_TRUE(value["n"].string_value().empty());
    EXPECT_TRUE(value["s"].object_items().empty());
}

// Numbers compare by value whatever their stored kind. Values of different types order by type
// first, so null sorts before any number, and the string "1" never equals the number 1. Objects
// compare member by member, so 1 and 1.0 as members are equal.
TEST(Json11, ComparesNumbersAcrossIntAndDouble) {
    EXPECT_EQ(Json(1), Json(1.0));
    EXPECT_LT(Json(1), Json(1.5));
    EXPECT_LT(Json(), Json(0)); // by type first
    EXPECT_NE(Json("1"), Json(1));
    EXPECT_EQ(Json(Json::object{{"a", 1}}), Json(Json::object{{"a", 1.0}}));
}

// 300 nested brackets go past the limit, so parse must stop with null and this exact message
// rather than recurse further.
TEST(Json11, NestingDepthIsBounded) {
    std::string err;
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    EXPECT_TRUE(Json::parse(deep, err).is_null());
    EXPECT_EQ(err, "exceeded maximum nesting depth");
}

// The text holds an escaped U+2028 and a negative whole number. Because int and double compare
// equal, the round trip passes even if -3 comes back as a different kind of number.
TEST(Json11, RoundTripsEveryDumpedText) {
    const Json value = Json::object{{"k", Json::array{0.25, -3, "t\u2028", true, nullptr, Json::object{}}}};
    std::string err;
    EXPECT_EQ(Json::parse(value.dump(), err), value);
    EXPECT_EQ(err, "");
}
