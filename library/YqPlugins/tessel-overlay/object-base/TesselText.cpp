/*
 * Shares one counted FreeType library across the process, opens and closes its faces under the
 * same mutex, finds a system font that covers Chinese through fontconfig, and renders an object's
 * text into its RGBA glyph strip. A caller takes the library with TesselFreeTypeAcquire before
 * making faces and releases it after they are freed. TesselFillStrip clears the strip and metrics,
 * keeps only the allowed characters, and sizes the face. FitText then measures the text and may
 * cut it, and each glyph is rendered and written into the strip on a baseline at maxTop.
 */
#include "TesselText.h"

#include "YqPluginLog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Guards g_ft and g_ftUsers, and also face creation and destruction, because FreeType does not
// lock the library's face list.
std::mutex g_ftMutex;
FT_Library g_ft = nullptr;
int g_ftUsers = 0;
// Atomic so fills on different threads can count without the mutex.
std::atomic<long> g_rebuilds{0};

// Decodes UTF-8 one code point at a time; malformed sequences are skipped.
std::u32string DecodeUtf8(const std::string &text) {
    std::u32string out;
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        // Sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives
        // 3, 11110xxx gives 4, and anything else (a stray continuation byte or 0xF8 and above)
        // gives 0. For example 0xE4 >> 4 is 0xE, so its length is 3.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // An invalid lead byte, or a sequence that would run past the end, skips a single byte so
        // decoding picks up again at the next one.
        if (len == 0 || i + len > n) {
            ++i;
            continue;
        }
        // Starts the code point from the payload bits of the lead byte, and each continuation byte
        // then adds 6 more bits.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            // Each continuation byte must be 10xxxxxx. On a mismatch only the lead byte is
            // skipped, so the offending byte can still start a sequence of its own.
            if ((s[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        i += ok ? len : 1;
        if (ok) {
            out.push_back(cp);
        }
    }
    return out;
}

// Every kept code point is at most 0x9FFF, so TesselFilterText can narrow it to char16_t without
// loss.
bool Kept(char32_t c) {
    return c == U'.' || (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= 0x4E00 && c <= 0x9FFF);
}

// Measures the text at the box's ratio and cuts it with "..." when wider.
void FitText(TesselObject &o, float ratio) {
    FT_Face face = o.face;
    int dots = 0;
    if (FT_Load_Char(face, '.', FT_LOAD_DEFAULT) == 0) {
        // Width in pixels of three '.' advances: advance.x is in 26.6 fixed point, so >> 6 gives
        // whole pixels.
        dots = int((face->glyph->advance.x * 3) >> 6);
    }
    // Pixel width available at this text size. For example, size 40 in a 200×50 box gives a ratio
    // of 4 and a limit of 160.
    const long limit = long(float(o.size) * ratio);
    long sum = 0;
    size_t fitting = 0;
    for (const char16_t c : o.filtered) {
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) {
            continue;
        }
        // Outline metrics, so no rendering is needed to measure.
        const FT_Glyph_Metrics &m = face->glyph->metrics;
        const int top = int(m.horiBearingY >> 6);
        const int rows = int(m.height >> 6);
        o.maxTop = std::max(o.maxTop, top);
        // A glyph adds a descent only when its bitmap reaches below the baseline, that is, when
        // its height exceeds its top bearing.
        if (top < rows) {
            o.maxDescent = std::max(o.maxDescent, rows - top);
        }
        sum += face->glyph->advance.x >> 6;
        // Counts glyphs until their running width plus the ellipsis would pass the limit. Because
        // sum only grows, this behaves like a prefix count.
        if (limit >= dots + sum) {
            ++fitting;
        }
    }
    // The cut happens only when the whole text is too wide. maxTop and maxDescent still include
    // the glyphs that were cut.
    if (limit < sum) {
        o.filtered.resize(fitting);
        o.filtered += u"...";
    }
}

// Overwrites pixels rather than blending them. The alpha is glyph coverage scaled by the colour's
// alpha, so coverage 255 with alpha 128 gives 128. Rows and columns outside the strip are clipped.
void DrawBitmap(TesselObject &o, const FT_Bitmap &bm, int top, int left) {
    const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    const float alpha = float(o.color.a) / 255.0f;
    for (int i = 0; i < int(bm.rows); ++i) {
        const int row = top + i;
        if (row < 0 || row >= kTesselStripHeight) {
            continue;
        }
        for (int j = 0; j < int(bm.width); ++j) {
            const int col = left + j;
            if (col < 0 || col >= kTesselStripWidth) {
                continue;
            }
            const uint8_t g = bm.buffer[size_t(i) * pitch + j];
            uint8_t *px = &o.strip[(size_t(row) * kTesselStripWidth + col) * 4];
            px[0] = o.color.r;
            px[1] = o.color.g;
            px[2] = o.color.b;
            px[3] = uint8_t(int(float(g) / 255.0f * alpha * 255.0f + 0.5f));
        }
    }
}

} // namespace

FT_Library TesselFreeTypeAcquire() {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    // Only the first user initializes the library. On failure the count stays unchanged and null
    // is returned.
    if (g_ftUsers == 0 && FT_Init_FreeType(&g_ft) != 0) {
        YQ_PLUGIN_LOG(LOG_WARNING, __func__, "[tessel] Failed to initialize FT2.lib");
        g_ft = nullptr;
        return nullptr;
    }
    ++g_ftUsers;
    return g_ft;
}

void TesselFreeTypeRelease() {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    // The library is freed when the last holder releases it. A release while the count is already
    // 0 does nothing.
    if (g_ftUsers > 0 && --g_ftUsers == 0) {
        FT_Done_FreeType(g_ft);
        g_ft = nullptr;
    }
}

FT_Error TesselFreeTypeNewFace(const std::string &path, FT_Face *face) {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    // Without a held library, the face is set to null and an error is returned instead of calling
    // FreeType.
    if (g_ft == nullptr) {
        *face = nullptr;
        return FT_Err_Invalid_Library_Handle;
    }
    return FT_New_Face(g_ft, path.c_str(), 0, face);
}

void TesselFreeTypeDoneFace(FT_Face face) {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    FT_Done_Face(face);
}

int TesselFreeTypeUsers() {
    std::lock_guard<std::mutex> lock(g_ftMutex);
    return g_ftUsers;
}

std::string TesselSystemFont() {
    // This function-local mutex serializes the fontconfig queries made here.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::string path;
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>("sans-serif:lang=zh-cn"));
    if (pattern == nullptr) {
        return path;
    }
    // Applies configuration and default substitutions, which the pattern needs before FcFontMatch
    // can match it.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcChar8 *file = nullptr;
    FcLangSet *langs = nullptr;
    // Only a face that covers Chinese will do; fontconfig always answers
    // something.
    if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8 *>("zh-cn")) != FcLangDifferentLang) {
        path = reinterpret_cast<const char *>(file);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

std::u16string TesselFilterText(const std::string &utf8) {
    std::u16string out;
    for (const char32_t c : DecodeUtf8(utf8)) {
        if (Kept(c)) {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

// Returns false when there is no face, when no kept characters remain, or when the box height is
// not positive (it is the divisor of the ratio). In each of these cases the strip is left fully
// transparent.
bool TesselFillStrip(TesselObject &o) {
    ++g_rebuilds;
    o.strip.assign(size_t(kTesselStripWidth) * kTesselStripHeight * 4, 0);
    o.filtered = TesselFilterText(o.text.value_or(""));
    o.maxTop = 0;
    o.maxDescent = 0;
    o.drawnWidth = 0;
    o.textHeight = 0;
    if (o.face == nullptr || o.filtered.empty() || o.pos.h <= 0) {
        return false;
    }
    FT_Set_Pixel_Sizes(o.face, 0, FT_UInt(std::clamp(o.size, 1, 4096)));
    FT_Select_Charmap(o.face, FT_ENCODING_UNICODE);
    FitText(o, float(o.pos.w) / float(o.pos.h));
    // Rows below the strip cannot be drawn: the baseline stays inside it.
    o.maxTop = std::min(o.maxTop, kTesselStripHeight);
    int pen = 0;
    for (const char16_t c : o.filtered) {
        if (FT_Load_Char(o.face, c, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(o.face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            continue;
        }
        const FT_GlyphSlot slot = o.face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        const int bearing = std::max(0, slot->bitmap_left);
        // Stops before any glyph would reach the last column. Glyphs drawn before this point
        // remain in the strip.
        if (pen + bearing + int(bm.width) > kTesselStripWidth - 1) {
            YQ_PLUGIN_LOG(LOG_WARNING, __func__, "[tessel] Out of space trying to render glyphs");
            break;
        }
        // Puts the glyph's top row at the baseline minus its bearing. For example, with maxTop 30
        // and a glyph whose bitmap_top is 28 and rows is 28, the top row is 2.
        const int top = o.maxTop - std::min(int(bm.rows), slot->bitmap_top);
        const int left = pen + slot->bitmap_left;
        // A glyph that hangs out to the left of the pen is drawn at the pen instead, and advances
        // by its bitmap width.
        if (left < 0) {
            DrawBitmap(o, bm, top, pen);
            pen += int(bm.width);
        } else {
            DrawBitmap(o, bm, top, left);
            pen += int(slot->advance.x >> 6);
        }
    }
    o.drawnWidth = pen;
    o.textHeight = std::min(o.maxTop + o.maxDescent, kTesselStripHeight);
    // fracW and fracH give the share of the strip's width and height that the text covers.
    o.fracW = float(pen) / float(kTesselStripWidth);
    o.fracH = float(o.textHeight) / float(kTesselStripHeight);
    return o.drawnWidth > 0 && o.textHeight > 0;
}

long TesselTextRebuildCount() {
    return g_rebuilds.load();
}
