// The overlay settings writer against a real overlay filter, with a
// recording "input_value" handler beside the filter's own.
#include "PluginTestEngine.h"
#include "YqTesselSet.h"

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

// Registers the plugin engine with gtest as a global environment, given the one name
// "tessel-overlay"; gtest owns the object, and the cast keeps a typed pointer to it.
auto *const g_engine = static_cast<yqtest::PluginEngine *>(
    testing::AddGlobalTestEnvironment(new yqtest::PluginEngine({"tessel-overlay"})));

// What one emission carried: integers by key, texts by key with their size.
struct Emission {
    // Number of "input_value" emissions seen; the tests expect exactly one per finished set.
    int count = 0;
    // Keys whose value was stored as an eight-byte item, read as a long long.
    std::map<std::string, long long> ints;
    // Keys read as text, each with its stored size including the terminator, or "" with size 0 for
    // a zero-size item; this keeps a text sent as null (size 0) apart from an empty one (size 1).
    std::map<std::string, std::pair<std::string, size_t>> texts;
};

// Keys the writer may send, so the recorder can look each up.
std::vector<std::string> AllKeys() {
    // The nine flat keys come first. The loops then add x, y, w and h under ".pos." for each of
    // the twelve objects, which gives 57 keys in all.
    std::vector<std::string> keys = {"font_name.text",
                                     "font_identity.text",
                                     "identity_current_status",
                                     "video_current_status",
                                     "font_inactive.text",
                                     "image_inactive.path",
                                     "image_inactive.geometry",
                                     "volume",
                                     "pattern_identity.property.border_radius"};
    for (const char *o :
         {"image_volumeoff", "image_volume0", "image_volume1", "image_volume2", "image_volume3", "image_volume4",
          "image_volume5", "font_identity", "pattern_identity", "font_name", "image_inactive", "font_inactive"}) {
        for (const char *p : {"x", "y", "w", "h"}) {
            keys.push_back(std::string(o) + ".pos." + p);
        }
    }
    return keys;
}

// Handler for the filter's "input_value" signal, where data is the Emission given at connect time.
// Each key is tried as an integer, then as zero-size data, then as a string. calldata_get_data
// succeeds only when the stored size equals the requested one, so the first two tries fail for
// items of any other size.
void Record(void *data, calldata_t *cd) {
    auto *e = static_cast<Emission *>(data);
    // Counted before the lookups, so an emission that carries none of the known keys still counts.
    ++e->count;
    for (const std::string &key : AllKeys()) {
        long long value = 0;
        if (calldata_get_data(cd, key.c_str(), &value, sizeof(value))) {
            e->ints[key] = value;
            continue;
        }
        char none = 0;
        // A zero-size item marks a text sent as null, and it is recorded with size 0.
        if (calldata_get_data(cd, key.c_str(), &none, 0)) {
            e->texts[key] = {"", 0};
            continue;
        }
        const char *text = nullptr;
        if (calldata_get_string(cd, key.c_str(), &text) && text != nullptr) {
            e->texts[key] = {text, std::strlen(text) + 1};
        }
    }
}

struct Recorded {
    // A private filter, so it belongs to no scene; the auto-release drops it when the Recorded
    // goes.
    OBSSourceAutoRelease filter{obs_source_create_private("tessel_overlay", "overlay", nullptr)};
    Emission emission;
    // Connected beside the filter's own handlers, so the recorder sees the same calldata they do.
    Recorded() { signal_handler_connect(obs_source_get_signal_handler(filter), "input_value", &Record, &emission); }
    // Disconnects with the same callback and data while the filter member is still alive, so no
    // later emission reaches a destroyed Emission.
    ~Recorded() { signal_handler_disconnect(obs_source_get_signal_handler(filter), "input_value", &Record, &emission); }
    // Wraps the raw pointer in an OBSSource, which takes its own reference, for a YqTesselSet to
    // hold.
    OBSSource Ref() const { return OBSSource(filter.Get()); }
};

// One row holds the setter calls to make and the integer and text values the single emission must
// carry. Keys not listed are not checked, except that an empty ints map requires no integer at
// all.
struct SetCase {
    const char *name;
    std::function<void(YqTesselSet &)> fill;
    std::map<std::string, long long> ints;
    std::map<std::string, std::pair<std::string, size_t>> texts;
};

TEST(YqTesselSet, EachSetterSendsItsKeysInOneEmission) {
    using P = std::pair<std::string, size_t>;
    // The rows run in order on one filter, so state left by one row reaches the next: "unmute
    // sends 0" follows the muted row. Text sizes count UTF-8 bytes plus the terminator, so two CJK
    // characters give 6 + 1 = 7 and three give 10.
    const SetCase cases[] = {
        {"name", [](YqTesselSet &s) { s.Name("张三"); }, {}, {{"font_name.text", P{"张三", 7}}}},
        {"null name", [](YqTesselSet &s) { s.Name(nullptr); }, {}, {{"font_name.text", P{"", 0}}}},
        {"identity 1 after 2",
         [](YqTesselSet &s) { s.SetIdentity(YqTesselSet::IDENTITY_MAIN_SPEAKER); },
         {{"font_name.pos.x", 170}, {"pattern_identity.pos.w", 96}, {"font_identity.pos.w", 96}},
         {{"font_identity.text", P{"主讲人", 10}}}},
        {"identity 3",
         [](YqTesselSet &s) { s.SetIdentity(YqTesselSet::IDENTITY_STUDENT); },
         {{"font_name.pos.x", 154}, {"font_identity.pos.w", 80}},
         {{"font_identity.text", P{"学员", 7}}}},
        {"identity 7 ignored", [](YqTesselSet &s) { s.SetIdentity(YqTesselSet::Identity(7)); }, {}, {}},
        {"hide identity",
         [](YqTesselSet &s) { s.HideIdentity(true); },
         {},
         {{"identity_current_status", P{"hide", 5}}}},
        {"leave", [](YqTesselSet &s) { s.Leave(true); }, {}, {{"video_current_status", P{"inactive", 9}}}},
        {"null tips", [](YqTesselSet &s) { s.SetLeaveTips(nullptr); }, {}, {{"font_inactive.text", P{"", 1}}}},
        {"head image",
         [](YqTesselSet &s) { s.HeadImage("/tmp/a.png", false); },
         {},
         {{"image_inactive.path", P{"/tmp/a.png", 11}}, {"image_inactive.geometry", P{"rect", 5}}}},
        {"volume 9", [](YqTesselSet &s) { s.VoiceVolume(9); }, {{"volume", 0}}, {}},
        {"volume 10", [](YqTesselSet &s) { s.VoiceVolume(10); }, {{"volume", 1}}, {}},
        {"volume 100", [](YqTesselSet &s) { s.VoiceVolume(100); }, {{"volume", 5}}, {}},
        {"muted ignores volume",
         [](YqTesselSet &s) {
             // Muting first makes the later VoiceVolume(100) send -1 instead of 5.
             s.MuteVolume(true);
             s.VoiceVolume(100);
         },
         {{"volume", -1}},
         {}},
        {"unmute sends 0", [](YqTesselSet &s) { s.MuteVolume(false); }, {{"volume", 0}}, {}},
        {"crop x",
         [](YqTesselSet &s) { s.CropX(-5, 20); },
         {{"image_inactive.pos.x", -10}, {"image_volume3.pos.x", 18}, {"font_identity.pos.x", 81}},
         {}},
        {"crop y",
         [](YqTesselSet &s) { s.CropY(40, 10); },
         {{"image_inactive.pos.y", 15}, {"font_inactive.pos.y", 129}, {"pattern_identity.pos.y", 22}},
         {}},
        {"zoom 0.05 is unscaled",
         [](YqTesselSet &s) { s.Zoom(0.05f, 1); },
         {{"image_volume0.pos.w", 28}, {"font_name.pos.w", 270}, {"pattern_identity.property.border_radius", 9}},
         {}},
        {"zoom 0.875",
         [](YqTesselSet &s) {
             s.SetFontSizeW(230);
             s.Zoom(0.5f, 2);
         },
         {{"image_volume0.pos.w", 24}, {"font_inactive.pos.w", 288}, {"font_name.pos.w", 201}},
         {}},
    };
    // The filter's settings carry identity and mute from one set to the next.
    Recorded recorded;
    {
        OBSDataAutoRelease settings = obs_source_get_settings(recorded.filter);
        // Identity 2 is stored in the filter's settings before the first row, so "identity 1 after
        // 2" starts from that value; the block releases the data at once.
        obs_data_set_int(settings, "identity", 2);
    }
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset so each row sees only its own emission.
        recorded.emission = Emission();
        {
            // The set is scoped so that its destruction, which emits, happens before the checks
            // below.
            YqTesselSet set(recorded.Ref());
            c.fill(set);
            EXPECT_EQ(0, recorded.emission.count); // nothing before the set ends
        }
        // Exactly one emission per set, however many setters were called, and also for the ignored
        // identity 7.
        EXPECT_EQ(1, recorded.emission.count);
        for (const auto &kv : c.ints) {
            EXPECT_EQ(kv.second, recorded.emission.ints[kv.first]) << kv.first;
        }
        for (const auto &kv : c.texts) {
            EXPECT_EQ(kv.second, recorded.emission.texts[kv.first]) << kv.first;
        }
        // Rows that expect no integers also prove that their setter sent no integer keys at all.
        if (c.ints.empty()) {
            EXPECT_TRUE(recorded.emission.ints.empty());
        }
    }
}

// An identity change after a layout pass keeps the pass's crop shift and
// zoom for the name box and the badge; on a filter no pass reached, the
// plain values.
TEST(YqTesselSet, IdentityChangeFollowsTheLastLayoutPass) {
    struct Case {
        const char *name;
        bool layout;
        int left;
        float zoomA;     // Zoom(a, 1): zoom a
        long long nameX; // main speaker
        long long badgeW;
    };
    // With a layout pass, the expected numbers are 170 and 96 scaled by the zoom and truncated,
    // and the name box also moves by the left crop. For example, 320 + 170 × 2/3 (113.3) gives
    // 433, and 96 × 2/3 gives 64.
    const Case cases[] = {
        {"no layout pass yet", false, 0, 1, 170, 96},
        {"unscaled, 320 cropped", true, 320, 1, 490, 96},
        {"zoom 2/3, 320 cropped", true, 320, 2.0f / 3, 433, 64},
        {"zoom 0.5, nothing cropped", true, 0, 0.5f, 85, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorded recorded;
        // The layout pass runs in its own scope, so its emission is finished before the reset
        // below.
        if (c.layout) {
            YqTesselSet pass(recorded.Ref());
            pass.CropX(c.left, c.left);
            pass.CropY(0, 0);
            pass.Zoom(c.zoomA, 1);
        }
        recorded.emission = Emission();
        {
            YqTesselSet set(recorded.Ref());
            set.SetIdentity(YqTesselSet::IDENTITY_MAIN_SPEAKER);
        }
        EXPECT_EQ(c.nameX, recorded.emission.ints["font_name.pos.x"]);
        EXPECT_EQ(c.badgeW, recorded.emission.ints["pattern_identity.pos.w"]);
        EXPECT_EQ(c.badgeW, recorded.emission.ints["font_identity.pos.w"]);
        // The layout's own table gives the same for the same identity.
        if (c.layout) {
            // A second pass, now with main speaker already stored in the filter, must emit the
            // same positions; CropY is left out here.
            recorded.emission = Emission();
            {
                YqTesselSet pass(recorded.Ref());
                pass.CropX(c.left, c.left);
                pass.Zoom(c.zoomA, 1);
            }
            EXPECT_EQ(c.nameX, recorded.emission.ints["font_name.pos.x"]);
            EXPECT_EQ(c.badgeW, recorded.emission.ints["pattern_identity.pos.w"]);
        }
    }
}

// Sets made at once on several threads for one filter (a volume callback, a
// state update, a layout pass) keep the filter's memory whole: each later set
// reads what the last writer left.
TEST(YqTesselSet, SetsOnSeveralThreadsShareTheFilterMemory) {
    Recorded recorded;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Volume writer that runs until stop is set.
    threads.emplace_back([&] {
        for (int i = 0; !stop; ++i) {
            YqTesselSet set(recorded.Ref());
            set.VoiceVolume(i % 100);
        }
    });
    // Layout writer with a changing crop and a fixed zoom.
    threads.emplace_back([&] {
        for (int i = 0; !stop; ++i) {
            YqTesselSet pass(recorded.Ref());
            pass.CropX(i % 7, i % 7);
            pass.Zoom(0.5f, 1);
        }
    });
    // i = 400 is the last round: it is even, which gives teacher, and 400 % 3 is 1, so mute is
    // false.
    for (int i = 0; i <= 400; ++i) {
        YqTesselSet set(recorded.Ref());
        set.SetIdentity(i % 2 == 0 ? YqTesselSet::IDENTITY_TEACHER : YqTesselSet::IDENTITY_MAIN_SPEAKER);
        set.MuteVolume(i % 3 == 0);
    }
    // The threads are joined before reading, so no writer runs during the checks.
    stop = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    // The last writes (400): teacher, not muted.
    recorded.emission = Emission();
    {
        YqTesselSet set(recorded.Ref());
        set.VoiceVolume(100);
    }
    // VoiceVolume(100) sends 5 only when unmuted; a mute left over from another thread would give
    // -1 instead.
    EXPECT_EQ(5, recorded.emission.ints["volume"]);
    OBSDataAutoRelease settings = obs_source_get_settings(recorded.filter);
    EXPECT_EQ(YqTesselSet::IDENTITY_TEACHER, obs_data_get_int(settings, "identity"));
    EXPECT_FALSE(obs_data_get_bool(settings, "mute"));
}

TEST(YqTesselSet, CopiesKeepTheirOwnBagsAndAnEmptyFilterSendsNothing) {
    Recorded recorded;
    {
        // Three sets share the filter: the original, a copy and an assigned copy. Each emits once
        // at the end of the scope, which gives 3, and each setter changes only its own set.
        YqTesselSet set(recorded.Ref());
        set.Name("原");
        YqTesselSet copy(set);
        copy.Name("副本");
        YqTesselSet assigned(recorded.Ref());
        assigned = copy;
        assigned.Leave(true);
    }
    EXPECT_EQ(3, recorded.emission.count);
    {
        // A set on a null source sends nothing from its setters or at its end, so the count stays
        // at 3.
        YqTesselSet none{OBSSource()};
        none.Name("x");
        none.MuteVolume(true);
    }
    EXPECT_EQ(3, recorded.emission.count);
}

} // namespace
