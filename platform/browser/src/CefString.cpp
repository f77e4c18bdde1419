/*
 * Converts between UTF-8 and UTF-16, measures UTF-8 length and validates UTF-8 for CefString,
 * which stores UTF-16. Each conversion loop alternates between an ASCII run, found and copied in
 * bulk by AsciiRun with AppendWidened or AppendNarrowed (sixteen bytes at a time under SSE2), and
 * one non-ASCII code point handled by DecodeUtf8 or the surrogate logic plus AppendCodePoint. The
 * lenient paths turn malformed input into U+FFFD, while IsValidUtf8 and DecodeValidUtf8 reject it.
 */
#include "cef_string.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point of the size bytes at data, at i; advances i;
// kReplacement on malformed input.
char32_t DecodeUtf8(const char *data, size_t size, size_t &i, bool &valid) {
    // Callers guarantee i < size; only the continuation bytes are bounds-checked.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(data[k]); };
    const unsigned char lead = byte(i);
    valid = true;
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte fixes the sequence length and the smallest code point that length may encode,
    // which is how overlong forms are caught.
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
        // A stray continuation byte or a lead of 0xF8 and up is consumed alone as one replacement.
        ++i;
        valid = false;
        return kReplacement;
    }
    size_t k = i + 1;
    for (int n = 0; n < extra; ++n, ++k) {
        if (k >= size || (byte(k) & 0xC0) != 0x80) {
            // i stops on the offending byte, not past it, so that byte is decoded afresh next: E2
            // 28 yields U+FFFD then '('.
            i = k;
            valid = false;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    i = k;
    // Overlong forms, values past U+10FFFF and surrogate halves are consumed whole but give
    // U+FFFD; C0 80 decodes to 0, below the two-byte minimum 0x80.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        valid = false;
        return kReplacement;
    }
    return cp;
}

void AppendCodePoint(std::string &out, char32_t cp) {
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

void AppendCodePoint(std::u16string &out, char32_t cp) {
    if (cp >= 0x10000) {
        // Above the BMP the value splits into a surrogate pair: U+1F600 gives D83D DE00.
        out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// Most text the engine carries (names, keys, page data) is ASCII: runs of it
// are found and converted sixteen characters at a time; everything else
// goes through the one-character decoders above.

// How many of the size bytes at data, from the start, are ASCII.
size_t AsciiRun(const char *data, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        // movemask gathers the top bit of each of the 16 bytes; the lowest set bit marks the first
        // non-ASCII byte.
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)));
        if (high != 0) {
            return i + size_t(__builtin_ctz(unsigned(high)));
        }
    }
#endif
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80) {
        ++i;
    }
    return i;
}

// How many of the size units at data, from the start, are ASCII.
size_t AsciiRun(const char16_t *data, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // Each ASCII unit sets two mask bits, so the first clear bit halved is the unit index:
        // three ASCII units then a non-ASCII one set bits 0 to 5 and clear bit 6, giving index 3.
        const int ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), zero));
        if (ascii != 0xFFFF) {
            return i + size_t(__builtin_ctz(~unsigned(ascii))) / 2;
        }
    }
#endif
    while (i < size && data[i] < 0x80) {
        ++i;
    }
    return i;
}

// Appends size ASCII bytes as as many units.
void AppendWidened(const char *data, size_t size, std::u16string &out) {
    const size_t at = out.size();
    out.resize(at + size);
    char16_t *target = &out[at];
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // Interleaving each byte with a zero byte widens it to a 16-bit unit; unpacklo covers the
        // first eight bytes, unpackhi the last eight.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < size; ++i) {
        target[i] = char16_t(static_cast<unsigned char>(data[i]));
    }
}

// Appends size ASCII units as as many bytes.
void AppendNarrowed(const char16_t *data, size_t size, std::string &out) {
    const size_t at = out.size();
    out.resize(at + size);
    char *target = &out[at];
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 8));
        // packus saturates to 0..255, which leaves the units unchanged since only ASCII is passed
        // in.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < size; ++i) {
        target[i] = char(data[i]);
    }
}

} // namespace

namespace cefstr {

std::u16string Utf8ToUtf16(const std::string &utf8) {
    std::u16string out;
    // No code point yields more UTF-16 units than it took UTF-8 bytes, replacements included, so
    // this reservation is never outgrown.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t ascii = AsciiRun(utf8.data() + i, utf8.size() - i);
        AppendWidened(utf8.data() + i, ascii, out);
        i += ascii;
        if (i < utf8.size()) {
            bool valid = true;
            // The validity flag is ignored here: malformed bytes become U+FFFD.
            AppendCodePoint(out, DecodeUtf8(utf8.data(), utf8.size(), i, valid));
        }
    }
    return out;
}

void AppendUtf8(const std::u16string &utf16, std::string &out) {
    // Every unit yields at least one byte, so this is a lower bound on the growth.
    out.reserve(out.size() + utf16.size());
    size_t i = 0;
    while (i < utf16.size()) {
        const size_t ascii = AsciiRun(utf16.data() + i, utf16.size() - i);
        AppendNarrowed(utf16.data() + i, ascii, out);
        i += ascii;
        if (i == utf16.size()) {
            break;
        }
        char32_t cp = utf16[i];
        // Only a high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = U+1F600 and consumes both units.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement; // a lone surrogate
        }
        AppendCodePoint(out, cp);
        ++i;
    }
}

// Counts exactly the bytes AppendUtf8 writes for the same text, lone surrogates as the three bytes
// of U+FFFD; the codec sizes frames with it before writing them.
size_t Utf8Length(const std::u16string &utf16) {
    size_t length = 0;
    size_t i = 0;
    while (i < utf16.size()) {
        const size_t ascii = AsciiRun(utf16.data() + i, utf16.size() - i);
        length += ascii;
        i += ascii;
        if (i == utf16.size()) {
            break;
        }
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            length += 4; // a pair
            i += 2;
            continue;
        }
        // A lone surrogate becomes U+FFFD, three bytes like the rest of its plane.
        length += unit < 0x800 ? 2 : 3;
        ++i;
    }
    return length;
}

std::string Utf16ToUtf8(const std::u16string &utf16) {
    std::string out;
    AppendUtf8(utf16, out);
    return out;
}

// Fails at the first malformed sequence, overlong, surrogate and out-of-range forms included.
bool IsValidUtf8(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        i += AsciiRun(text.data() + i, text.size() - i);
        if (i == text.size()) {
            break;
        }
        bool valid = true;
        DecodeUtf8(text.data(), text.size(), i, valid);
        if (!valid) {
            return false;
        }
    }
    return true;
}

bool DecodeValidUtf8(const char *data, size_t size, std::u16string &out) {
    out.clear();
    out.reserve(size);
    size_t i = 0;
    while (i < size) {
        const size_t ascii = AsciiRun(data + i, size - i);
        AppendWidened(data + i, ascii, out);
        i += ascii;
        if (i == size) {
            break;
        }
        // A sequence must be whole and valid on its own: no replacement here.
        const auto lead = static_cast<unsigned char>(data[i]);
        // The expected length comes from the lead byte alone; a stray continuation byte or a lead
        // of 0xF8 and up gets length 1 and fails in DecodeUtf8.
        const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
        size_t k = 0;
        bool valid = true;
        // The window is clipped to the expected length, so a truncated tail fails: F0 9F at the
        // end gives a two-byte window and DecodeUtf8 reports it invalid.
        const char32_t cp = DecodeUtf8(data + i, std::min(length, size - i), k, valid);
        if (!valid || k != length) {
            return false;
        }
        i += length;
        AppendCodePoint(out, cp);
    }
    return true;
}

} // namespace cefstr

// The const overload copies into a temporary so both paths share the move constructor's choice
// between m_short and m_shared.
CefString::CefString(const std::u16string &text) : CefString(std::u16string(text)) {}

CefString::CefString(std::u16string &&text) {
    // Copied, not moved: a short text made in a large buffer leaves it.
    if (text.size() <= m_short.capacity()) {
        m_short.assign(text);
    } else {
        m_shared = std::make_shared<const std::u16string>(std::move(text));
    }
}

CefString::CefString(const char16_t *text) : CefString(std::u16string(text != nullptr ? text : u"")) {}
// UTF-8 input converts leniently, so malformed bytes become U+FFFD rather than failing.
CefString::CefString(const std::string &utf8) : CefString(cefstr::Utf8ToUtf16(utf8)) {}
CefString::CefString(const char *utf8) : CefString(cefstr::Utf8ToUtf16(utf8 != nullptr ? utf8 : "")) {}

std::string CefString::ToString() const {
    return cefstr::Utf16ToUtf8(ToString16());
}
