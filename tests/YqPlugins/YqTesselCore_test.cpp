// The overlay's rule context, text and masks without the engine running:
// configurations read from JSON, inputs through calldata, FreeType text with
// the system's CJK font.
#include "TesselContext.h"
#include "TesselMask.h"
#include "TesselText.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

std::unique_ptr<TesselContext> Load(const std::string &json) {
    auto context = TesselContext::Create();
    obs_data_t *data = obs_data_create_from_json(json.c_str());
    context->Load(data, "/nonexistent/");
    obs_data_release(data);
    return context;
}

void SendInt(TesselContext &c, const char *key, long long value) {
    calldata_t cd = {};
    calldata_set_int(&cd, key, value);
    c.Stage(&cd);
    calldata_free(&cd);
}

void SendText(TesselContext &c, const char *key, const char *text) {
    calldata_t cd = {};
    calldata_set_string(&cd, key, text);
    c.Stage(&cd);
    calldata_free(&cd);
}

bool VisibleByName(TesselContext &c, const std::string &name) {
    for (const auto &o : c.Objects()) {
        if (o->name == name) {
            return c.Visible(*o);
        }
    }
    return false;
}

TesselObject &ObjectByName(TesselContext &c, const std::string &name) {
    for (const auto &o : c.Objects()) {
        if (o->name == name) {
            return *o;
        }
    }
    throw std::runtime_error(name);
}

const char *const kRules = R"({
  "object": {
    "a": {"type": "pattern", "property": {}, "color": {"A": 255}, "pos": {"w": 4, "h": 4}},
    "b": {"type": "pattern", "property": {}, "color": {"A": 255}, "pos": {"w": 4, "h": 4}, "display": "visible"},
    "name": {"type": "font", "size": 26, "text": "", "color": {"R": 255, "A": 255}, "pos": {"w": 270, "h": 26}}
  },
  "var": {"volume": 7, "three": 3, "s": "x", "none1": "", "n": 2.9},
  "in": [{"var": "volume"}, {"object": "name.text"}, {"var": "s"}],
  "action": {"show_a": {"type": "d", "a": "visible"}, "hide_a": {"a": "hidden"}, "hide_b": {"b": "hidden"},
             "show_b": {"b": "visible"}},
  "function": {
    "vol3": {"type": "equal", "param1": "var.volume", "param2": "var.three", "true": "show_a"},
    "and": {"type": "and", "equal": [{"param1": "var.three", "param2": "var.three"}],
            "non_equal": [{"param1": "var.s", "param2": "constant.source.id"}], "true": "hide_b"},
    "later": {"type": "or", "equal": [{"param1": "var.three", "param2": "var.volume"}], "true": "show_b",
              "false": "hide_a"}
  }
})";

TEST(YqTesselCore, EvaluationAppliesStagedValuesOnceAndLaterRulesWin) {
    auto c = Load(kRules);
    ASSERT_EQ(3u, c->Inputs().size());
    ASSERT_TRUE(c->Evaluate(true));
    EXPECT_FALSE(VisibleByName(*c, "a"));
    EXPECT_FALSE(VisibleByName(*c, "b")); // the and rule holds: hidden

    // 0 first after creation is no change; the variable keeps 7.
    SendInt(*c, "volume", 0);
    EXPECT_FALSE(c->Inputs()[0]->staged);
    // 3 twice is applied once: vol3 shows a, then "later" (or, 3 == 3) holds
    // and shows b after the and rule hid it.
    SendInt(*c, "volume", 3);
    SendInt(*c, "volume", 3);
    ASSERT_TRUE(c->Evaluate(true));
    EXPECT_TRUE(VisibleByName(*c, "a"));
    EXPECT_TRUE(VisibleByName(*c, "b"));
    EXPECT_FALSE(c->Inputs()[0]->staged);

    // Volume 4: vol3 false (no action); "later" matches nothing, so it takes
    // its false action (hides a) and not its true one (b stays hidden).
    SendInt(*c, "volume", 4);
    ASSERT_TRUE(c->Evaluate(true));
    EXPECT_FALSE(VisibleByName(*c, "a"));
    EXPECT_FALSE(VisibleByName(*c, "b"));

    // The same text twice rebuilds the strip once.
    const long before = TesselTextRebuildCount();
    SendText(*c, "name.text", "主讲人");
    SendText(*c, "name.text", "主讲人");
    c->Evaluate(true);
    c->Evaluate(true);
    EXPECT_EQ(before + 1, TesselTextRebuildCount());
    EXPECT_EQ(std::u16string(u"主讲人"), ObjectByName(*c, "name").filtered);
}

TEST(YqTesselCore, AFailingComparisonStopsEveryFrameAndKeepsEarlierDecisions) {
    auto c = Load(R"({"object": {"a": {"type": "pattern", "property": {}, "color": {}, "pos": {}},
                                 "b": {"type": "pattern", "property": {}, "color": {}, "pos": {}}},
                      "var": {"volume": 1, "t1": "", "t2": ""},
                      "action": {"show_a": {"a": "visible"}, "show_b": {"b": "visible"}},
                      "function": {
                        "first": {"type": "equal", "param1": "var.t1", "param2": "var.t1", "false": "show_a"},
                        "bad": {"type": "equal", "param1": "var.volume", "param2": "constant.source.status"},
                        "never": {"type": "equal", "param1": "var.volume", "param2": "var.volume", "true": "show_b"}}})");
    ASSERT_EQ(3u, c->Functions().size());
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(c->Evaluate(true));
        // Two present-but-empty texts are equal; make them absent below.
        EXPECT_FALSE(VisibleByName(*c, "b"));
    }
    // A missing text equals nothing, not even another missing text.
    auto m = Load(R"({"object": {"a": {"type": "pattern", "property": {}, "color": {}, "pos": {}}},
                      "var": {"t": "x"}, "in": [{"var": "t"}], "action": {"show_a": {"a": "visible"}},
                      "function": {"f": {"type": "equal", "param1": "var.t", "param2": "var.t", "false": "show_a"}}})");
    calldata_t cd = {};
    calldata_set_data(&cd, "t", nullptr, 0);
    m->Stage(&cd);
    calldata_free(&cd);
    ASSERT_TRUE(m->Evaluate(true));
    EXPECT_TRUE(VisibleByName(*m, "a"));
}

TEST(YqTesselCore, DisplayTableFitsEveryNameTheActionsWrite) {
    std::string action;
    for (int i = 0; i < 40; ++i) {
        action += (i ? ", " : "") + std::string("\"n") + std::to_string(i) + "\": \"visible\"";
    }
    auto c = Load(R"({"action": {"a": {)" + action + R"(}}, "function": {"f": {"type": "equal",
                  "param1": "constant.source.id", "param2": "constant.source.id", "true": "a"}}})");
    EXPECT_GE(c->DisplayCapacity(), 40u);
    const size_t capacity = c->DisplayCapacity();
    EXPECT_TRUE(c->Evaluate(false));
    EXPECT_EQ(capacity, c->DisplayCapacity());
    EXPECT_EQ(32u, Load("{}")->DisplayCapacity());
}

void Font(TesselObject &o, const std::string &text, int size, int w, int h) {
    o.type = TesselObjectType::Font;
    o.size = size;
    o.text = text;
    o.color = {255, 255, 255, 255};
    o.pos = {0, 0, w, h};
}

struct FaceFor {
    explicit FaceFor(TesselObject &o) {
        const std::string path = TesselSystemFont();
        EXPECT_FALSE(path.empty()) << "no CJK font installed";
        ft = TesselFreeTypeAcquire();
        FT_New_Face(ft, path.c_str(), 0, &o.face);
    }
    ~FaceFor() { TesselFreeTypeRelease(); }
    FT_Library ft;
};

int Coverage(const TesselObject &o) {
    int count = 0;
    for (size_t i = 3; i < o.strip.size(); i += 4) {
        count += o.strip[i] != 0 ? 1 : 0;
    }
    return count;
}

TEST(YqTesselCore, TextKeepsLettersDigitsAndCjkAndCutsWithDots) {
    EXPECT_EQ(std::u16string(u"abc1"), TesselFilterText("ab c-1"));
    EXPECT_EQ(std::u16string(u"a"), TesselFilterText("\xff\xfe"
                                                     "a\xe4\xb8"));
    for (const char *text : {"主讲人", "讲师"}) {
        TesselObject o;
        Font(o, text, 26, 270, 26);
        FaceFor face(o);
        ASSERT_TRUE(TesselFillStrip(o));
        EXPECT_GT(Coverage(o), 50) << text;
        EXPECT_GT(o.textHeight, 0);
        o.face = (FT_Done_Face(o.face), nullptr);
    }
    // w/h = 1 at size 26: "ABCDEFG" keeps what fits beside the three dots.
    TesselObject cut;
    Font(cut, "ABCDEFG", 26, 26, 26);
    FaceFor face(cut);
    TesselFillStrip(cut);
    ASSERT_GE(cut.filtered.size(), 3u);
    EXPECT_EQ(u"...", cut.filtered.substr(cut.filtered.size() - 3));
    EXPECT_LT(cut.filtered.size(), 10u);
    // A wide box keeps the text whole.
    TesselObject whole;
    Font(whole, "ABCDEFG", 26, 1000, 26);
    whole.face = cut.face;
    TesselFillStrip(whole);
    EXPECT_EQ(std::u16string(u"ABCDEFG"), whole.filtered);
    whole.face = nullptr;
    // Colour A = 128 halves every glyph pixel's alpha.
    TesselObject half;
    Font(half, "讲", 26, 100, 26);
    half.face = cut.face;
    half.color.a = 128;
    TesselFillStrip(half);
    uint8_t top = 0;
    for (size_t i = 3; i < half.strip.size(); i += 4) {
        top = std::max(top, half.strip[i]);
    }
    EXPECT_NEAR(128, top, 1);
    half.face = nullptr;
    cut.face = (FT_Done_Face(cut.face), nullptr);
}

TEST(YqTesselCore, HugeGlyphsStayInsideTheStripWithOneWarning) {
    TesselObject o;
    Font(o, "讲讲讲讲讲讲讲讲讲讲讲讲", 300, 100000, 10);
    FaceFor face(o);
    TesselFillStrip(o);
    EXPECT_EQ(size_t(1280) * 256 * 4, o.strip.size()); // writes clipped (ASan checks)
    EXPECT_LE(o.textHeight, 256);
    EXPECT_LE(o.fracH, 1.0f);
    EXPECT_LE(o.drawnWidth, 1280);
    o.face = (FT_Done_Face(o.face), nullptr);
}

TEST(YqTesselCore, MasksRoundCirclesAndCornersByCoverage) {
    std::vector<uint8_t> pixels(200 * 100 * 4, 255);
    int w = 200;
    int h = 100;
    TesselCropSquare(pixels, w, h);
    ASSERT_EQ(100, w);
    ASSERT_EQ(100, h);
    TesselCircleMask(pixels, 100);
    EXPECT_EQ(0, pixels[3]);                         // corner
    EXPECT_EQ(255, pixels[(50 * 100 + 50) * 4 + 3]); // centre
    // An edge pixel gets its coverage: d = 49, o = 0 at radius 50.
    const float c = TesselCoverage(49, 0, 50);
    EXPECT_GT(c, 0.0f);
    EXPECT_LT(c, 1.0f);
    EXPECT_EQ(uint8_t(int(255.0f / 255.0f * c * 255.0f + 0.5f)), pixels[(0 * 100 + 50) * 4 + 3]);

    const uint8_t rgba[4] = {1, 2, 3, 255};
    const auto square = TesselPatternPixels(40, 20, 12, rgba); // 20 < 24: square corners
    EXPECT_EQ(255, square[3]);
    const auto round = TesselPatternPixels(40, 20, 10, rgba);
    EXPECT_EQ(0, round[3]);
    EXPECT_EQ(255, round[(10 * 40 + 20) * 4 + 3]);
}

// Pattern pixels are bounded by the device's largest texture side: a side
// past it is refused as an allocation that cannot succeed.
TEST(YqTesselCore, PatternSidesPastTheLargestTextureAreRefused) {
    TesselObject o;
    o.name = "p";
    o.type = TesselObjectType::Pattern;
    o.color = {1, 2, 3, 255};
    const struct {
        int w, h;
        bool ok;
    } rows[] = {{64, 1, true}, {65, 1, false}, {1, 65, false}, {1000000, 1000000, false}, {64, 64, true}};
    for (const auto &r : rows) {
        o.pos = {0, 0, r.w, r.h};
        EXPECT_EQ(r.ok, TesselPatternAlloc(o, 64)) << r.w << "x" << r.h;
        EXPECT_EQ(r.ok ? size_t(r.w) * r.h * 4 : 0u, o.pixels.size()) << r.w << "x" << r.h;
    }
}

// Fills an 8192 x 8192 pattern (256 MiB) with 64 MiB of address space left;
// 7 when that failed cleanly. Its log lines go to stderr.
int AllocateUnderALimit() {
    base_set_log_handler(
        [](int, const char *format, va_list args, void *) {
            std::vfprintf(stderr, format, args);
            std::fputc('\n', stderr);
        },
        nullptr);
    rlimit limit = {};
    getrlimit(RLIMIT_AS, &limit);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    setrlimit(RLIMIT_AS, &limit);
    TesselObject o;
    o.name = "p";
    o.type = TesselObjectType::Pattern;
    o.pos = {0, 0, 8192, 8192};
    const bool ok = TesselPatternAlloc(o, 16384);
    return !ok && o.pixels.empty() ? 7 : 1;
}

// An allocation the process cannot get is logged and answered false instead
// of ending the process (run in a child under an address-space limit).
TEST(YqTesselCore, PatternAllocationFailureIsHandled) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators do not run under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(AllocateUnderALimit()), testing::ExitedWithCode(7),
                "Failed to malloc pattern\\(p\\) pixels of 8192x8192");
#endif
}

TEST(YqTesselCore, AnchorsPlaceTheBox) {
    const TesselPos pos{10, 20, 40, 30};
    struct Row {
        const char *layout;
        float left, top, w, h;
    } rows[] = {{"left center", 10, 365, 40, 30},    {"left bottom", 10, 670, 40, 30},
                {"center top", 630, 20, 40, 30},     {"center", 630, 365, 40, 30},
                {"center bottom", 630, 670, 40, 30}, {"right top", 1230, 20, 40, 30},
                {"right center", 1230, 365, 40, 30}, {"right bottom", 1230, 670, 40, 30},
                {"full", 0, 0, 1280, 720},           {"Center", 10, 20, 40, 30}};
    for (const Row &r : rows) {
        const TesselBox b = TesselAnchor(r.layout, pos, 1280, 720);
        EXPECT_FLOAT_EQ(r.left, b.left) << r.layout;
        EXPECT_FLOAT_EQ(r.top, b.top) << r.layout;
        EXPECT_FLOAT_EQ(r.w, b.width) << r.layout;
        EXPECT_FLOAT_EQ(r.h, b.height) << r.layout;
    }
}

TEST(YqTesselCore, ConcurrentInputWhileEvaluatingAndContextsOnTwoThreads) {
    auto c = Load(kRules);
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                SendInt(*c, "volume", (i + t) % 6);
                SendText(*c, "s", i % 2 ? "a" : "b");
            }
        });
    }
    std::thread builders([] {
        for (int i = 0; i < 50; ++i) {
            Load(kRules);
        }
    });
    for (int i = 0; i < 50; ++i) {
        Load(kRules);
        c->Evaluate(true);
    }
    for (auto &s : senders) {
        s.join();
    }
    builders.join();
    EXPECT_TRUE(c->Evaluate(true));
    c.reset();
    EXPECT_EQ(0, TesselFreeTypeUsers());
}

// Filters come and go on libobs's threads, so font objects make and free
// their faces on the one shared library at once.
TEST(YqTesselCore, FontObjectsMadeAndFreedOnManyThreads) {
    const char *const fonts = R"({"object": {
        "f1": {"type": "font", "size": 20, "text": "", "color": {"A": 255}, "pos": {"w": 100, "h": 20}},
        "f2": {"type": "font", "size": 30, "text": "", "color": {"A": 255}, "pos": {"w": 100, "h": 30}}}})";
#if defined(__SANITIZE_THREAD__)
    constexpr int kRounds = 10; // FreeType is not instrumented: the sanitizer only sees our own side
#else
    constexpr int kRounds = 100; // unguarded, most runs crash within these
#endif
    auto held = Load(fonts); // keeps the library alive across the rounds
    ASSERT_EQ(2u, held->Objects().size());
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto c = Load(fonts);
                made += int(c->Objects().size());
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(8 * kRounds * 2, made.load());
    held.reset();
    EXPECT_EQ(0, TesselFreeTypeUsers());
}

} // namespace
