// Engine values: dictionaries keep one value a key in ascending key order
// whatever the fill order; lists grow and shrink as the engine's do; the
// value path costs no heap allocation beyond the values themselves.
#include "BrowserEngineControl.h"
#include "BrowserValueCodec.h"

#include "CountedAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using yqtest::AllocationsOf;

namespace {

CefRefPtr<CefValue> Int(int v) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetInt(v);
    return value;
}

// "k0000".."k9999": short keys, ordered as their numbers.
CefString Key(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "k%04d", i);
    return CefString(text);
}

std::vector<CefString> Keys(const CefRefPtr<CefDictionaryValue> &dict) {
    CefDictionaryValue::KeyList keys;
    EXPECT_TRUE(dict->GetKeys(keys));
    return keys;
}

// The dictionary holds exactly the reference's entries, in its order.
void ExpectSame(const std::map<int, int> &reference, const CefRefPtr<CefDictionaryValue> &dict, const char *what) {
    std::vector<CefString> expected;
    for (const auto &entry : reference) {
        expected.push_back(Key(entry.first));
        ASSERT_TRUE(dict->HasKey(Key(entry.first))) << what << " " << entry.first;
        EXPECT_EQ(VTYPE_INT, dict->GetType(Key(entry.first))) << what;
        EXPECT_EQ(entry.second, dict->GetValue(Key(entry.first))->GetInt()) << what << " " << entry.first;
    }
    EXPECT_EQ(reference.size(), dict->GetSize()) << what;
    EXPECT_TRUE(Keys(dict) == expected) << what;
    std::vector<CefString> visited;
    EXPECT_TRUE(dict->ForEachEntry([&](const CefString &key, const CefValue &) { visited.push_back(key); }));
    EXPECT_TRUE(visited == expected) << what;
}

// Fills small and large dictionaries in every kind of order (repeats
// replace), removes from the front, the middle and the end, and checks each
// against a std::map at every step that changes the layout.
TEST(CefValues, DictionariesKeepOneValueAKeyInKeyOrderWhateverTheFillOrder) {
    std::mt19937 random(7);
    for (const int size : {5, 31, 32, 33, 300}) {
        std::vector<int> ascending(size_t(size), 0);
        for (int i = 0; i < size; ++i) {
            ascending[size_t(i)] = i;
        }
        std::vector<int> descending(ascending.rbegin(), ascending.rend());
        std::vector<int> shuffled = ascending;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::vector<int> repeated = shuffled;
        repeated.insert(repeated.end(), ascending.begin(), ascending.begin() + size / 2);
        std::vector<int> lastOutOfOrder = ascending;
        std::rotate(lastOutOfOrder.begin(), lastOutOfOrder.begin() + 1, lastOutOfOrder.end());
        const struct {
            const char *what;
            const std::vector<int> &order;
        } fills[] = {{"ascending", ascending},
                     {"descending", descending},
                     {"shuffled", shuffled},
                     {"shuffled then repeated", repeated},
                     {"the smallest last", lastOutOfOrder}};
        for (const auto &fill : fills) {
            SCOPED_TRACE(testing::Message() << fill.what << ", " << size << " keys");
            CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
            std::map<int, int> reference;
            int serial = 0;
            for (const int k : fill.order) {
                ASSERT_TRUE(dict->SetValue(Key(k), Int(++serial)));
                reference[k] = serial;
            }
            EXPECT_FALSE(dict->SetValue(Key(0), nullptr));
            ExpectSame(reference, dict, "filled");
            CefRefPtr<CefDictionaryValue> copy = dict->Copy();
            const std::map<int, int> filled = reference;
            ExpectSame(filled, copy, "copy");
            EXPECT_NE(dict->GetValue(Key(0)).get(), copy->GetValue(Key(0)).get());

            for (const int k : {size - 1, 0, size / 2, size + 5}) {
                EXPECT_EQ(reference.erase(k) != 0, dict->Remove(Key(k))) << k;
                ExpectSame(reference, dict, "after a removal");
            }
            // What was removed can come back, in any order.
            for (const int k : {size / 2, 0}) {
                dict->SetValue(Key(k), Int(-k));
                reference[k] = -k;
            }
            ExpectSame(reference, dict, "refilled");
            // The copy is its own: none of that reached it.
            ExpectSame(filled, copy->Copy(), "copy of the copy");
            dict->Clear();
            reference.clear();
            ExpectSame(reference, dict, "cleared");
            dict->SetValue(Key(3), Int(3));
            dict->SetValue(Key(1), Int(1));
            ExpectSame({{1, 1}, {3, 3}}, dict, "filled again");
        }
    }
}

// The value stored is the one handed out: changing it through either
// reference is seen through the other.
TEST(CefValues, ContainersHandOutTheValuesTheyHold) {
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    CefRefPtr<CefValue> value = Int(1);
    dict->SetValue("a", value);
    dict->GetValue("a")->SetInt(2);
    EXPECT_EQ(2, value->GetInt());
    EXPECT_EQ(nullptr, dict->GetValue("b").get());
    EXPECT_EQ(VTYPE_INVALID, dict->GetType("b"));

    CefRefPtr<CefListValue> list = CefListValue::Create();
    EXPECT_TRUE(list->SetValue(0, value));
    EXPECT_EQ(value.get(), list->GetValue(0).get());
    // Past the end the list grows with nulls, each its own value.
    EXPECT_TRUE(list->SetValue(3, Int(3)));
    ASSERT_EQ(4u, list->GetSize());
    EXPECT_EQ(VTYPE_NULL, list->GetType(1));
    EXPECT_EQ(VTYPE_NULL, list->GetType(2));
    list->GetValue(1)->SetInt(1);
    EXPECT_EQ(VTYPE_NULL, list->GetType(2));
    EXPECT_EQ(1, list->GetInt(1));
    // Replacing in place and appending keep the others where they were.
    EXPECT_TRUE(list->SetInt(2, 20));
    EXPECT_TRUE(list->SetInt(4, 40));
    EXPECT_FALSE(list->SetValue(5, nullptr));
    const std::vector<int> ints = {2, 1, 20, 3, 40};
    ASSERT_EQ(ints.size(), list->GetSize());
    for (size_t i = 0; i < ints.size(); ++i) {
        EXPECT_EQ(ints[i], list->GetInt(i)) << i;
    }
    EXPECT_TRUE(list->SetSize(2));
    EXPECT_EQ(2u, list->GetSize());
    EXPECT_EQ(nullptr, list->GetValue(2).get());
    EXPECT_TRUE(list->SetSize(3));
    EXPECT_EQ(VTYPE_NULL, list->GetType(2));
    CefRefPtr<CefListValue> copy = list->Copy();
    EXPECT_EQ(3u, copy->GetSize());
    EXPECT_NE(list->GetValue(0).get(), copy->GetValue(0).get());
    EXPECT_EQ(2, copy->GetInt(0));
}

// A payload named "m" with one dictionary of count ints under Key(i), and
// one list of count lists of three ints.
std::string DictionaryAndLists(int count) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("m");
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    CefRefPtr<CefListValue> lists = CefListValue::Create();
    for (int i = 0; i < count; ++i) {
        dict->SetValue(Key(i), Int(i));
        CefRefPtr<CefListValue> three = CefListValue::Create();
        for (int j = 0; j < 3; ++j) {
            three->SetInt(size_t(j), j);
        }
        CefRefPtr<CefValue> element = CefValue::Create();
        element->SetList(three);
        lists->SetValue(size_t(i), element);
    }
    CefRefPtr<CefValue> dictValue = CefValue::Create();
    dictValue->SetDictionary(dict);
    CefRefPtr<CefValue> listsValue = CefValue::Create();
    listsValue->SetList(lists);
    message->GetArgumentList()->SetValue(0, dictValue);
    message->GetArgumentList()->SetValue(1, listsValue);
    std::string frame;
    EXPECT_TRUE(browser_codec::EncodeMessage(message, frame));
    return frame.substr(4);
}

// A decoded entry under a short key is its value object alone; a decoded
// short list is its value, its list, one slot array and its elements; an
// encoding writes into its frame and allocates nothing else.
TEST(CefValues, TheValuePathAllocatesOnlyTheValues) {
    constexpr int kCount = 1000;
    const std::string payload = DictionaryAndLists(kCount);
    CefRefPtr<CefProcessMessage> decoded;
    const long decoding = AllocationsOf([&] { ASSERT_TRUE(browser_codec::DecodeMessage(payload, decoded)); });
    // Per entry: the int; per list: 1 + 1 + 1 + 3. The containers' own
    // arrays grow by doubling: a few dozen allocations in all.
    const long values = kCount * (1 + 6);
    EXPECT_GE(decoding, values);
    EXPECT_LE(decoding, values + 64);

    // The frame is sized first: one allocation, none when it has room.
    std::string frame;
    EXPECT_EQ(1, AllocationsOf([&] { ASSERT_TRUE(browser_codec::EncodeMessage(decoded, frame)); }));
    EXPECT_EQ(payload, frame.substr(4));
    EXPECT_EQ(frame.size(), frame.capacity());
    frame.clear();
    EXPECT_EQ(0, AllocationsOf([&] { ASSERT_TRUE(browser_codec::EncodeMessage(decoded, frame)); }));
    EXPECT_EQ(payload, frame.substr(4));
    // Behind a frame already there, room grows as a string's would.
    const size_t one = frame.size();
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(browser_codec::EncodeMessage(decoded, frame));
    }
    EXPECT_EQ(9 * one, frame.size());
    EXPECT_GE(frame.capacity(), 12 * one);

    // A copy is made the same way.
    CefRefPtr<CefProcessMessage> copy;
    const long copying = AllocationsOf([&] { copy = decoded->Copy(); });
    EXPECT_LE(copying, values + 64);
    EXPECT_EQ(kCount - 1, copy->GetArgumentList()->GetValue(0)->GetDictionary()->GetValue(Key(kCount - 1))->GetInt());
}

// A container whose size is known before it is filled (decoded, copied)
// makes one array for it: no series of doubling arrays, each copied into the
// next and freed. Per count: the int and its slot in the dictionary's array;
// a list of three (value, list, array, three ints).
TEST(CefValues, ContainersOfAKnownSizeMakeOneArray) {
    for (const int count : {1, 100, 5000}) {
        SCOPED_TRACE(count);
        const std::string payload = DictionaryAndLists(count);
        CefRefPtr<CefProcessMessage> decoded;
        const long decoding = AllocationsOf([&] { ASSERT_TRUE(browser_codec::DecodeMessage(payload, decoded)); });
        // The message, its argument list and its array; per argument its
        // value, its container and the container's one array.
        EXPECT_EQ(3 + 2 * 3 + 7 * count, decoding);
        CefRefPtr<CefProcessMessage> copy;
        const long copying = AllocationsOf([&] { copy = decoded->Copy(); });
        // The same, and the empty argument list a new message starts with.
        EXPECT_EQ(4 + 2 * 3 + 7 * count, copying);
        std::string frame;
        ASSERT_TRUE(browser_codec::EncodeMessage(copy, frame));
        EXPECT_EQ(payload, frame.substr(4));
    }
}

// While the key list fails, a dictionary goes over the wire as an empty one,
// and every other value as it is.
TEST(CefValues, ADictionaryWhoseKeysCannotBeListedIsSentEmpty) {
    const std::string payload = DictionaryAndLists(3);
    CefRefPtr<CefProcessMessage> decoded;
    ASSERT_TRUE(browser_codec::DecodeMessage(payload, decoded));
    BrowserEngineControl::SetFailDictionaryKeys(true);
    std::string frame;
    const bool encoded = browser_codec::EncodeMessage(decoded, frame);
    int visits = 0;
    const bool visited = decoded->GetArgumentList()->GetValue(0)->GetDictionary()->ForEachEntry(
        [&visits](const CefString &, const CefValue &) { ++visits; });
    BrowserEngineControl::SetFailDictionaryKeys(false);
    ASSERT_TRUE(encoded);
    EXPECT_FALSE(visited);
    EXPECT_EQ(0, visits);
    CefRefPtr<CefProcessMessage> back;
    ASSERT_TRUE(browser_codec::DecodeMessage(std::string_view(frame).substr(4), back));
    EXPECT_EQ(0u, back->GetArgumentList()->GetValue(0)->GetDictionary()->GetSize());
    EXPECT_EQ(3u, back->GetArgumentList()->GetValue(1)->GetList()->GetSize());
}

// Short texts are held in place, long ones shared: both compare, order,
// copy and clear alike, and a copy's text outlives its original.
TEST(CefValues, ShortAndLongTextsBehaveAlike) {
    const std::u16string texts[] = {u"",        u"a",        std::u16string(u"a\0b", 3),
                                    u"abcdefg", u"abcdefgh", std::u16string(100, u'x')};
    for (const std::u16string &text : texts) {
        SCOPED_TRACE(text.size());
        const char16_t *kept = nullptr;
        CefString copy;
        {
            CefString original(text);
            copy = original;
            EXPECT_EQ(text, original.ToString16());
            EXPECT_EQ(text.size(), original.length());
            EXPECT_EQ(text.empty(), original.empty());
            EXPECT_EQ(u'\0', original.c_str()[text.size()]);
            EXPECT_TRUE(copy == original);
            EXPECT_FALSE(copy < original);
            EXPECT_NE(CefString(text + u"!"), original);
            EXPECT_TRUE(original < CefString(text + u"!"));
            CefString moved(std::move(original));
            EXPECT_EQ(text, moved.ToString16());
        }
        kept = copy.c_str();
        EXPECT_EQ(text, std::u16string(kept, copy.length()));
        copy.clear();
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(CefString(), copy);
    }
    // A short text made in a large buffer is held in place all the same.
    std::u16string large;
    large.reserve(1000);
    large = u"ab";
    const CefString fromLarge(std::move(large));
    EXPECT_EQ(u"ab", fromLarge.ToString16());
    EXPECT_EQ(0, AllocationsOf([&] { CefString copy = fromLarge; }));
}

} // namespace
