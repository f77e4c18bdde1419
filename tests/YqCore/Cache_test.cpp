/*
 * Exercises a key-value store whose keys are "Family.name" strings and whose entries each hold one
 * typed value: int, float, bool, string or JSON. Readers ask for a type. A Get of another type
 * yields that type's default, while the Safe forms also report through exist whether the stored
 * type matched. Remove resets a value but keeps its type. RemoveType and Dump act on every key
 * beginning with a prefix. GetInstance returns one shared store.
 */
#include "Cache.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Cache, LastSetWinsAndOtherTypesNeverConvert) {
    Cache cache;
    cache.Set("F.nValue", 7);
    cache.Set("F.nValue", std::string("seven"));
    bool exist = true;
    // The string replaced the int, so the int read gives 0 with exist false, while the string read
    // finds "seven".
    EXPECT_EQ(cache.GetInt("F.nValue"), 0);
    EXPECT_EQ(cache.SafeGetInt("F.nValue", exist), 0);
    EXPECT_FALSE(exist);
    EXPECT_EQ(cache.SafeGetString("F.nValue", exist), "seven");
    EXPECT_TRUE(exist);

    cache.Set("F.x", 1.5f);
    EXPECT_FLOAT_EQ(cache.GetFloat("F.x"), 1.5f);
    cache.Set("F.x", "text"); // a character pointer is stored as a string, not a bool
    EXPECT_EQ(cache.GetString("F.x"), "text");
    // A string entry read as bool gives false; "text" is not converted.
    EXPECT_FALSE(cache.GetBool("F.x"));
}

TEST(Cache, MissingKeysGiveDefaults) {
    Cache cache;
    bool exist = true;
    EXPECT_TRUE(cache.GetJson("F.jsonNone").is_null());
    EXPECT_TRUE(cache.SafeGetJson("F.jsonNone", exist).is_null());
    EXPECT_FALSE(exist);
    EXPECT_FALSE(cache.GetBool("F.bNone"));
    EXPECT_EQ(cache.GetString("F.strNone"), "");
    // Removing a key that was never set reports false.
    EXPECT_FALSE(cache.Remove("F.bNone"));
}

TEST(Cache, RemoveKeepsTheTypeRecord) {
    Cache cache;
    cache.Set("F.bFlag", true);
    EXPECT_TRUE(cache.Remove("F.bFlag"));
    bool exist = false;
    // After Remove, the key still answers as a bool, with exist true and the default false, and
    // Dump still lists it.
    EXPECT_FALSE(cache.SafeGetBool("F.bFlag", exist));
    EXPECT_TRUE(exist);
    EXPECT_EQ(cache.Dump("F."), R"({"bFlag": false})");
    cache.Set("F.bFlag", 3);
    EXPECT_EQ(cache.GetInt("F.bFlag"), 3);
    // Setting an int replaced the bool record, so the bool read now misses.
    EXPECT_FALSE(cache.SafeGetBool("F.bFlag", exist));
    EXPECT_FALSE(exist);
}

TEST(Cache, RemoveTypeTakesOnlyTheFamily) {
    Cache cache;
    cache.Set("YqLoginCache.strToken", std::string("t"));
    cache.Set("YqLoginCache.nSex", 1);
    cache.Set("YqLoginCacheX.strToken", std::string("other"));
    cache.Set("YqLogin.strToken", std::string("short"));
    // The prefix includes the dot, so keys of "YqLoginCacheX." and "YqLogin." survive. An empty
    // prefix, used below, matches every key.
    cache.RemoveType("YqLoginCache.");
    bool exist = true;
    cache.SafeGetString("YqLoginCache.strToken", exist);
    EXPECT_FALSE(exist);
    EXPECT_EQ(cache.Dump("YqLoginCache."), "{}");
    EXPECT_EQ(cache.GetString("YqLoginCacheX.strToken"), "other");
    EXPECT_EQ(cache.GetString("YqLogin.strToken"), "short");
    cache.RemoveType("");
    EXPECT_EQ(cache.DumpAll(), "{}");
}

// A prefix as long as a key, and equal to it, matches that key: Dump names it
// "" and RemoveType takes it, beside the longer keys it begins.
TEST(Cache, APrefixEqualToAWholeKeyMatchesIt) {
    Cache cache;
    cache.Set("F.nCount", 7);
    cache.Set("F.nCountMax", 9);
    EXPECT_EQ(cache.Dump("F.nCount"), R"({"": 7, "Max": 9})");
    cache.RemoveType("F.nCount");
    bool exist = true;
    cache.SafeGetInt("F.nCount", exist);
    EXPECT_FALSE(exist);
    EXPECT_EQ(cache.DumpAll(), "{}");
}

TEST(Cache, DumpSortsNamesAndStripsThePrefix) {
    Cache cache;
    const std::string family = "YqSettingConfigCache.";
    cache.Set(family + "nQuality", 2);
    cache.Set(family + "bOpenCameraHigh", true);
    cache.Set(family + "nResolution", 1);
    cache.Set(family + "nNoiseReduction", 0);
    cache.Set(family + "bAudioMusicModel", false);
    cache.Set(family + "bAudioRaiseModel", true);
    cache.Set("Other.jsonList", json11::Json(json11::Json::array{1, "a"}));
    cache.Set("Other.fRatio", 0.5f);
    // Names sort bytewise after the prefix is stripped, so the "b" names precede the "n" names,
    // and other families are left out.
    EXPECT_EQ(cache.Dump(family), R"({"bAudioMusicModel": false, "bAudioRaiseModel": true, "bOpenCameraHigh": true, )"
                                  R"("nNoiseReduction": 0, "nQuality": 2, "nResolution": 1})");
    // A float dumps as a JSON number and a JSON entry dumps as its own value.
    EXPECT_EQ(cache.Dump("Other."), R"({"fRatio": 0.5, "jsonList": [1, "a"]})");
    EXPECT_EQ(cache.Dump("Nothing."), "{}");
}

TEST(Cache, JsonCopyOutlivesAnOverwrite) {
    Cache cache;
    cache.Set("F.jsonList", json11::Json(json11::Json::array{1, 2}));
    // The value returned by GetJson stays intact after the stored entry is replaced and then
    // removed.
    const json11::Json copy = cache.GetJson("F.jsonList");
    cache.Set("F.jsonList", json11::Json("replaced"));
    cache.RemoveType("F.");
    EXPECT_EQ(copy.dump(), "[1, 2]");
}

// Two writers keep switching one key between int and string while a reader checks that any typed
// read that succeeds returns the value written with that type. The final Dump holds whichever
// writer finished last.
TEST(Cache, ConcurrentSetsOfOneKeyKeepTypeAndValueTogether) {
    Cache cache;
    const std::string key = "F.value";
    std::thread ints([&] {
        for (int i = 0; i < 20000; ++i) {
            cache.Set(key, 42);
        }
    });
    std::thread strings([&] {
        for (int i = 0; i < 20000; ++i) {
            cache.Set(key, std::string("42"));
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < 20000; ++i) {
            bool isInt = false;
            bool isString = false;
            const int n = cache.SafeGetInt(key, isInt);
            const std::string s = cache.SafeGetString(key, isString);
            ASSERT_TRUE(!isInt || n == 42);
            ASSERT_TRUE(!isString || s == "42");
        }
    });
    ints.join();
    strings.join();
    reader.join();
    const std::string dumped = cache.Dump("F.");
    EXPECT_TRUE(dumped == R"({"value": 42})" || dumped == R"({"value": "42"})") << dumped;
}

TEST(Cache, GetInstanceIsOneStore) {
    // The shared store lives for the whole process, so F.nShared stays in it after this test.
    Cache::GetInstance()->Set("F.nShared", 5);
    EXPECT_EQ(Cache::GetInstance(), Cache::GetInstance());
    EXPECT_EQ(Cache::GetInstance()->GetInt("F.nShared"), 5);
}
