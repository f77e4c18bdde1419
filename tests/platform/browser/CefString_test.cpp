// Engine text conversions: the bulk ASCII runs give exactly what converting
// one character at a time gives, on every edge of UTF-8 and UTF-16, at every
// place a run can start or stop.
#include "cef_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One character at a time, as the engine converted before its bulk runs.
namespace reference {

// Every reference conversion writes this for a malformed sequence or a lone surrogate.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at i, moves i past what it consumed and clears valid on malformed input;
// the lead byte's top bits give the count of continuation bytes, each adding six bits, so E4 B8 AD
// builds 0x4, then 0x138, then 0x4E2D.
char32_t Decode(const std::string &text, size_t &i, bool &valid) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    valid = true;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A byte that cannot start a sequence, 80–BF or F8–FF, is consumed alone as one
        // replacement.
        ++i;
        valid = false;
        return kReplacement;
    }
    size_t k = i + 1;
    for (int n = 0; n < extra; ++n, ++k) {
        // A missing or non-continuation byte stops i at that byte so it is decoded again as a
        // lead: E4 then 'A' gives U+FFFD then 'A', and a sequence cut at the end consumes the
        // rest.
        if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
            i = k;
            valid = false;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    i = k;
    // A complete but overlong, out-of-range or surrogate sequence is consumed whole as one
    // replacement: C0 80 builds 0, below the 0x80 minimum, and F4 90 80 80 builds 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        valid = false;
        return kReplacement;
    }
    return cp;
}

// Writes one code point as one to four bytes by its range; the callers here pass at most 0x10FFFF.
void Append(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// From 0x10000 up a code point becomes a pair: U+1F600 minus 0x10000 is 0xF600, giving D800 + 0x3D
// = D83D and DC00 + 0x200 = DE00.
void AppendUnit(std::u16string &out, char32_t cp) {
    if (cp >= 0x10000) {
        out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// Decode advances i on every path, so the loop ends, and each malformed sequence leaves one U+FFFD
// in its place.
std::u16string Utf8ToUtf16(const std::string &utf8) {
    std::u16string out;
    size_t i = 0;
    while (i < utf8.size()) {
        bool valid = true;
        AppendUnit(out, Decode(utf8, i, valid));
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string &utf16) {
    std::string out;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // Only a high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        Append(out, cp);
    }
    return out;
}

// The first malformed character ends the scan with false.
bool IsValidUtf8(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        bool valid = true;
        Decode(text, i, valid);
        if (!valid) {
            return false;
        }
    }
    return true;
}

// Returns false at the first malformed sequence, leaving out partly filled, so callers compare out
// only on success.
bool DecodeValidUtf8(const std::string &text, std::u16string &out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += char16_t(lead);
            ++i;
            continue;
        }
        // The length comes from the lead byte alone; substr stops at the end of text, so a cut
        // sequence arrives shorter and Decode rejects it.
        const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
        const std::string sequence = text.substr(i, length);
        size_t k = 0;
        bool valid = true;
        const char32_t cp = Decode(sequence, k, valid);
        if (!valid || k != length) {
            return false;
        }
        i += length;
        AppendUnit(out, cp);
    }
    return true;
}

} // namespace reference

// Byte sequences the UTF-8 side must treat exactly as before.
const std::vector<std::pair<const char *, std::string>> kUtf8Pieces = {
    {"2-byte", "\xC3\xA9"},
    {"3-byte", "\xE4\xB8\xAD"},
    {"4-byte", "\xF0\x9F\x98\x80"},
    {"U+0080", "\xC2\x80"},
    {"U+07FF", "\xDF\xBF"},
    {"U+0800", "\xE0\xA0\x80"},
    {"U+FFFD", "\xEF\xBF\xBD"},
    {"U+FFFF", "\xEF\xBF\xBF"},
    {"U+10000", "\xF0\x90\x80\x80"},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
    {"NUL", std::string(1, '\0')},
    {"DEL", "\x7F"},
    {"lone continuation", "\x80"},
    {"byte FF", "\xFF"},
    {"byte FE", "\xFE"},
    {"5-byte lead", "\xF8\x88\x80\x80\x80"},
    {"overlong 2-byte", "\xC0\x80"},
    {"overlong 2-byte C1", "\xC1\xBF"},
    {"overlong 3-byte", "\xE0\x80\x80"},
    {"overlong 4-byte", "\xF0\x80\x80\x80"},
    {"surrogate D800", "\xED\xA0\x80"},
    {"surrogate DFFF", "\xED\xBF\xBF"},
    {"past U+10FFFF", "\xF4\x90\x80\x80"},
    {"cut 3-byte", "\xE4\xB8"},
    {"cut 4-byte", "\xF0\x9F\x98"},
    {"lead then ASCII", "\xE4"
                        "A"},
    {"lead then lead", "\xE4\xE4\xB8\xAD"},
    {"2-byte lead at the end", "\xC3"},
};

// Unit sequences the UTF-16 side must treat exactly as before.
const std::vector<std::pair<const char *, std::u16string>> kUtf16Pieces = {
    {"U+0080", u"\u0080"},
    {"U+00E9", u"\u00E9"},
    {"U+07FF", u"\u07FF"},
    {"U+0800", u"\u0800"},
    {"U+4E2D", u"\u4E2D"},
    {"U+FFFD", u"\uFFFD"},
    {"U+FFFF", u"\uFFFF"},
    {"pair U+1F600", u"\U0001F600"},
    {"pair U+10FFFF", u"\U0010FFFF"},
    {"NUL", std::u16string(1, u'\0')},
    {"DEL", u"\u007F"},
    {"lone high", std::u16string(1, char16_t(0xD800))},
    {"lone low", std::u16string(1, char16_t(0xDC00))},
    {"low then high", std::u16string{char16_t(0xDFFF), char16_t(0xDBFF)}},
    {"high high low", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}},
    {"high then ASCII", std::u16string{char16_t(0xD83D), u'A'}},
    {"unit 0x100", std::u16string(1, char16_t(0x100))},
    {"unit 0xFF", std::u16string(1, char16_t(0xFF))},
};

// Repeats the 90 characters from '!' to 'z', so every length gives plain ASCII with varied bytes.
std::string Ascii(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += char('!' + i % 90);
    }
    return text;
}

std::u16string Ascii16(size_t length) {
    const std::string text = Ascii(length);
    // Each byte widens to one UTF-16 unit of the same value.
    return std::u16string(text.begin(), text.end());
}

// Every piece alone, at the end, and inside ASCII at every offset across two
// bulk blocks, with ASCII of every length around a block after it.
template <class Text, class Piece> std::vector<Text> Placements(const Piece &piece, Text (*ascii)(size_t)) {
    // The piece alone comes first; then each of the 35 prefix lengths gets six suffix lengths plus
    // the doubled piece, 246 texts in all.
    std::vector<Text> texts = {Text(piece)};
    for (size_t before = 0; before <= 34; ++before) {
        for (const size_t after : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(40)}) {
            texts.push_back(ascii(before) + Text(piece) + ascii(after));
        }
        texts.push_back(ascii(before) + Text(piece) + Text(piece) + ascii(before));
    }
    return texts;
}

void ExpectSameFromUtf8(const std::string &text, const std::string &label) {
    // The trace names the piece and the text's length, since many texts share one label.
    SCOPED_TRACE(label + " in " + std::to_string(text.size()) + " bytes");
    EXPECT_EQ(cefstr::Utf8ToUtf16(text), reference::Utf8ToUtf16(text));
    // A CefString built from UTF-8 must convert just as the free function does.
    EXPECT_EQ(CefString(text).ToString16(), reference::Utf8ToUtf16(text));
    EXPECT_EQ(cefstr::IsValidUtf8(text), reference::IsValidUtf8(text));
    std::u16string expected;
    const bool expectedValid = reference::DecodeValidUtf8(text, expected);
    // Starting from "stale" shows that a successful decode replaces the output rather than
    // appending to it.
    std::u16string decoded = u"stale";
    ASSERT_EQ(cefstr::DecodeValidUtf8(text.data(), text.size(), decoded), expectedValid);
    if (expectedValid) {
        EXPECT_EQ(decoded, expected);
    }
}

void ExpectSameFromUtf16(const std::u16string &text, const std::string &label) {
    SCOPED_TRACE(label + " in " + std::to_string(text.size()) + " units");
    EXPECT_EQ(cefstr::Utf16ToUtf8(text), reference::Utf16ToUtf8(text));
    EXPECT_EQ(CefString(text).ToString(), reference::Utf16ToUtf8(text));
    // Starting from "kept" shows that AppendUtf8 adds after the bytes already there.
    std::string appended = "kept";
    cefstr::AppendUtf8(text, appended);
    EXPECT_EQ(appended, "kept" + reference::Utf16ToUtf8(text));
    // Utf8Length must equal the byte count of the reference conversion, replacement characters
    // included.
    EXPECT_EQ(cefstr::Utf8Length(text), reference::Utf16ToUtf8(text).size());
}

TEST(CefString, Utf8ConvertsAsOneCharacterAtATime) {
    ExpectSameFromUtf8("", "empty");
    // Pure ASCII of every length from 1 to 70 gives runs that no other character interrupts.
    for (size_t length = 1; length <= 70; ++length) {
        ExpectSameFromUtf8(Ascii(length), "ASCII");
    }
    for (const auto &piece : kUtf8Pieces) {
        for (const std::string &text : Placements<std::string>(piece.second, Ascii)) {
            ExpectSameFromUtf8(text, piece.first);
        }
    }
}

TEST(CefString, Utf16ConvertsAsOneCharacterAtATime) {
    ExpectSameFromUtf16(u"", "empty");
    for (size_t length = 1; length <= 70; ++length) {
        ExpectSameFromUtf16(Ascii16(length), "ASCII");
    }
    for (const auto &piece : kUtf16Pieces) {
        for (const std::u16string &text : Placements<std::u16string>(piece.second, Ascii16)) {
            ExpectSameFromUtf16(text, piece.first);
        }
    }
}

// The results the rules above stand on, spelled out.
TEST(CefString, MalformedTextBecomesReplacementCharacters) {
    // A lone high surrogate between ASCII letters becomes the three bytes EF BF BD of U+FFFD.
    EXPECT_EQ(cefstr::Utf16ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD"
                                                                                 "b");
    EXPECT_EQ(cefstr::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // The overlong C0 80 yields one replacement for both bytes, not two.
    EXPECT_EQ(cefstr::Utf8ToUtf16("a\xC0\x80z"), u"a\uFFFD"
                                                 "z");
    EXPECT_EQ(cefstr::Utf8ToUtf16("\xE4\xB8"
                                  "A"),
              u"\uFFFD"
              "A");
    // The length 3 keeps the embedded NUL in the input, and the result must keep it too.
    EXPECT_EQ(cefstr::Utf8ToUtf16(std::string("x\0y", 3)), std::u16string(u"x\0y", 3));
    std::u16string out;
    // ED A0 80 encodes the surrogate D800 and so is refused.
    EXPECT_FALSE(cefstr::DecodeValidUtf8("\xED\xA0\x80", 3, out));
    EXPECT_TRUE(cefstr::DecodeValidUtf8("\xE4\xB8\xAD", 3, out));
    EXPECT_EQ(out, u"\u4E2D");
}

// Copies share one text; changing a copy leaves the others as they were.
TEST(CefString, CopiesKeepTheirOwnValue) {
    // 100000 units make the shared buffer easy to tell apart from a fresh one.
    const std::u16string long16(100000, u'x');
    CefString original(long16);
    CefString copy = original;
    // Comparing the buffers' addresses, not their contents, is what checks the sharing.
    EXPECT_EQ(copy.ToString16().data(), original.ToString16().data());
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(original.ToString16(), long16);
    copy = CefString(u"other");
    EXPECT_EQ(original.length(), long16.size());
    EXPECT_EQ(copy, CefString(std::string("other")));
    EXPECT_NE(copy, original);
    EXPECT_TRUE(CefString(u"a") < CefString(u"b"));
    // A default CefString must equal an empty one, and its c_str must point at a zero terminator,
    // since the next line reads through it.
    EXPECT_EQ(CefString(), CefString(u""));
    EXPECT_EQ(*CefString().c_str(), u'\0');
}

} // namespace
