// The wire form of process messages: golden bytes, refused frames, nesting.
#include "BrowserValueCodec.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += char(v);
    }
    return out;
}

CefRefPtr<CefValue> Nested(int lists) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetInt(1);
    for (int i = 0; i < lists; ++i) {
        CefRefPtr<CefListValue> list = CefListValue::Create();
        list->SetValue(0, value);
        value = CefValue::Create();
        value->SetList(list);
    }
    return value;
}

std::string Payload(const std::string &frame) {
    return frame.substr(4);
}

void PutU32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += char((v >> (8 * i)) & 0xFF);
    }
}

// A payload named "m" whose arguments are count lists of perList one-byte
// nulls, or (lists 0) count nulls at the top.
std::string Nulls(uint32_t count, uint32_t perList = 0) {
    std::string payload = Bytes({1, 0, 0, 0, 'm'});
    PutU32(payload, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (perList == 0) {
            payload += '\x01';
            continue;
        }
        payload += '\x08';
        PutU32(payload, perList);
        payload.append(perList, '\x01');
    }
    return payload;
}

// A payload named "m" with one list of count ints.
std::string Ints(uint32_t count) {
    std::string payload = Bytes({1, 0, 0, 0, 'm', 1, 0, 0, 0, 8});
    PutU32(payload, count);
    for (uint32_t i = 0; i < count; ++i) {
        payload += Bytes({3, 7, 0, 0, 0});
    }
    return payload;
}

// Decodes the payload and ends this process: exit code 0 to 250 for a
// refusal as too much, with the growth of the peak resident size (getrusage)
// in MiB past where it stood with the payload made; 255 for anything else.
[[noreturn]] void DecodeAndExit(const std::function<std::string()> &makePayload) {
    const std::string payload = makePayload();
    rusage before = {};
    getrusage(RUSAGE_SELF, &before);
    CefRefPtr<CefProcessMessage> message;
    const browser_codec::DecodeStatus status = browser_codec::DecodeMessageChecked(payload, nullptr, message);
    rusage after = {};
    getrusage(RUSAGE_SELF, &after);
    const long grownMiB = (after.ru_maxrss - before.ru_maxrss) / 1024;
    std::exit(status == browser_codec::DecodeStatus::kOverBudget ? int(std::min(250L, grownMiB)) : 255);
}

// Under AddressSanitizer the resident size measures its allocator (red zones
// round each small object, freed blocks wait in quarantine, shadow memory
// grows with the heap), not the decoder's objects: the peak is not bounded.
// ThreadSanitizer's shadow and meta memory grow with the heap the same way
// (a small object costs several times its size).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakIsOurs = false;
#else
constexpr bool kPeakIsOurs = true;
#endif

} // namespace

TEST(BrowserCodec, GoldenBytesOfEveryType) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("m");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetNull(0);
    args->SetBool(1, true);
    args->SetInt(2, -2);
    args->SetDouble(3, 0.5);
    args->SetString(4, CefString(u"\u00e9"));
    CefRefPtr<CefValue> binary = CefValue::Create();
    const unsigned char raw[] = {1, 2};
    binary->SetBinary(CefBinaryValue::Create(raw, 2));
    args->SetValue(5, binary);
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    CefRefPtr<CefValue> one = CefValue::Create();
    one->SetInt(1);
    dict->SetValue("k", one);
    CefRefPtr<CefValue> dictValue = CefValue::Create();
    dictValue->SetDictionary(dict);
    args->SetValue(6, dictValue);
    CefRefPtr<CefValue> listValue = CefValue::Create();
    listValue->SetList(CefListValue::Create());
    args->SetValue(7, listValue);

    std::string frame;
    ASSERT_TRUE(browser_codec::EncodeMessage(message, frame));
    const std::string expected =
        Bytes({0x3c, 0, 0, 0, 1, 0, 0,    0,    'm', 8,   0, 0, 0, 1,    2,    1, 3, 0xfe, 0xff, 0xff, 0xff, 4,
               0,    0, 0, 0, 0, 0, 0xe0, 0x3f, 5,   2,   0, 0, 0, 0xc3, 0xa9, 6, 2, 0,    0,    0,    1,    2,
               7,    1, 0, 0, 0, 1, 0,    0,    0,   'k', 3, 1, 0, 0,    0,    8, 0, 0,    0,    0});
    EXPECT_EQ(expected, frame);

    CefRefPtr<CefProcessMessage> decoded;
    ASSERT_TRUE(browser_codec::DecodeMessage(Payload(frame), decoded));
    EXPECT_EQ("m", decoded->GetName().ToString());
    CefRefPtr<CefListValue> back = decoded->GetArgumentList();
    ASSERT_EQ(8u, back->GetSize());
    EXPECT_EQ(VTYPE_NULL, back->GetType(0));
    EXPECT_TRUE(back->GetBool(1));
    EXPECT_EQ(-2, back->GetInt(2));
    EXPECT_EQ(0.5, back->GetDouble(3));
    EXPECT_EQ(u"\u00e9", back->GetString(4).ToString16());
    EXPECT_EQ(std::vector<unsigned char>({1, 2}), back->GetValue(5)->GetBinary()->Bytes());
    EXPECT_EQ(1, back->GetValue(6)->GetDictionary()->GetValue("k")->GetInt());
    EXPECT_EQ(0u, back->GetValue(7)->GetList()->GetSize());
}

TEST(BrowserCodec, MalformedPayloadsAreRefused) {
    const std::string name = Bytes({1, 0, 0, 0, 'm'});
    const struct {
        const char *what;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"name longer than the data", Bytes({9, 0, 0, 0, 'm'})},
        {"no argument count", name},
        {"count beyond the data", name + Bytes({2, 0, 0, 0, 1})},
        {"unknown tag", name + Bytes({1, 0, 0, 0, 9})},
        {"bool other than 0 or 1", name + Bytes({1, 0, 0, 0, 2, 2})},
        {"cut int", name + Bytes({1, 0, 0, 0, 3, 1, 0})},
        {"cut double", name + Bytes({1, 0, 0, 0, 4, 0, 0, 0, 0})},
        {"string longer than the data", name + Bytes({1, 0, 0, 0, 5, 0xff, 0xff, 0xff, 0x7f, 'a'})},
        {"string not UTF-8", name + Bytes({1, 0, 0, 0, 5, 2, 0, 0, 0, 0xc0, 0x80})},
        {"lone surrogate in UTF-8", name + Bytes({1, 0, 0, 0, 5, 3, 0, 0, 0, 0xed, 0xa0, 0x80})},
        {"binary cut", name + Bytes({1, 0, 0, 0, 6, 4, 0, 0, 0, 1})},
        {"dictionary count beyond the data", name + Bytes({1, 0, 0, 0, 7, 0xff, 0xff, 0xff, 0xff})},
        {"dictionary key cut", name + Bytes({1, 0, 0, 0, 7, 1, 0, 0, 0, 5, 0, 0, 0, 'k'})},
        {"list count beyond the data", name + Bytes({1, 0, 0, 0, 8, 0xff, 0xff, 0xff, 0xff})},
        {"bytes after the message", name + Bytes({0, 0, 0, 0, 0})},
    };
    for (const auto &c : cases) {
        CefRefPtr<CefProcessMessage> message;
        EXPECT_FALSE(browser_codec::DecodeMessage(c.payload, message)) << c.what;
        EXPECT_EQ(nullptr, message.get()) << c.what;
    }
}

TEST(BrowserCodec, NestingStopsAtSixtyFourLevels) {
    for (const int lists : {64, 65}) {
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("deep");
        message->GetArgumentList()->SetValue(0, Nested(lists));
        std::string frame;
        EXPECT_EQ(lists == 64, browser_codec::EncodeMessage(message, frame)) << lists;
    }
    // A hand-made 65-level frame is refused by the decoder as well.
    std::string payload = Bytes({1, 0, 0, 0, 'm', 1, 0, 0, 0});
    for (int i = 0; i < 65; ++i) {
        payload += Bytes({8, 1, 0, 0, 0});
    }
    payload += Bytes({3, 1, 0, 0, 0});
    CefRefPtr<CefProcessMessage> message;
    EXPECT_FALSE(browser_codec::DecodeMessage(payload, message));
    // One level less decodes, down to the innermost int.
    std::string ok = Bytes({1, 0, 0, 0, 'm', 1, 0, 0, 0});
    for (int i = 0; i < 64; ++i) {
        ok += Bytes({8, 1, 0, 0, 0});
    }
    ok += Bytes({3, 1, 0, 0, 0});
    ASSERT_TRUE(browser_codec::DecodeMessage(ok, message));
    CefRefPtr<CefValue> value = message->GetArgumentList()->GetValue(0);
    for (int i = 0; i < 64; ++i) {
        value = value->GetList()->GetValue(0);
    }
    EXPECT_EQ(1, value->GetInt());
}

TEST(BrowserCodec, FramesAboveTheCapAreNotMade) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("big");
    const std::vector<unsigned char> bytes(browser_codec::kMaxFrameBytes);
    CefRefPtr<CefValue> big = CefValue::Create();
    big->SetBinary(CefBinaryValue::Create(bytes.data(), bytes.size()));
    message->GetArgumentList()->SetValue(0, big);
    std::string frame;
    EXPECT_FALSE(browser_codec::EncodeMessage(message, frame));
    EXPECT_TRUE(frame.empty());
}

TEST(BrowserCodec, OneMessageDecodesToAMillionValuesAtMost) {
    using browser_codec::DecodeStatus;
    const struct {
        const char *what;
        std::string payload;
        DecodeStatus status;
    } cases[] = {
        {"as many values as a page may send, in their lists", Ints(browser_codec::kMaxDecodedValues - 1),
         DecodeStatus::kOk},
        {"one more", Ints(browser_codec::kMaxDecodedValues), DecodeStatus::kOverBudget},
        {"a page's sparse array: one-byte nulls, many for their bytes", Nulls(999000), DecodeStatus::kOk},
        {"a few nulls", Nulls(1000), DecodeStatus::kOk},
        {"a count beyond the data is malformed, not too much", Bytes({1, 0, 0, 0, 'm', 0xff, 0xff, 0xff, 0xff}),
         DecodeStatus::kMalformed},
    };
    for (const auto &c : cases) {
        CefRefPtr<CefProcessMessage> message;
        EXPECT_EQ(int(c.status), int(browser_codec::DecodeMessageChecked(c.payload, nullptr, message))) << c.what;
        EXPECT_EQ(c.status == DecodeStatus::kOk, message != nullptr) << c.what;
    }
    // A large text is within the bounds: it costs what it holds.
    CefRefPtr<CefProcessMessage> page = CefProcessMessage::Create("load");
    page->GetArgumentList()->SetString(0, CefString(std::string(16u * 1024 * 1024, 'x')));
    std::string frame;
    ASSERT_TRUE(browser_codec::EncodeMessage(page, frame));
    CefRefPtr<CefProcessMessage> decoded;
    EXPECT_TRUE(browser_codec::DecodeMessage(std::string_view(frame).substr(4), decoded));
}

TEST(BrowserCodec, TheNameIsCheckedBeforeAnyArgumentIsRead) {
    std::string payload = Nulls(3);
    payload.back() = '\x09'; // an argument no decoder could read
    std::vector<std::string> asked;
    const browser_codec::NameCheck refuse = [&](const std::string &name) {
        asked.push_back(name);
        return false;
    };
    CefRefPtr<CefProcessMessage> message;
    EXPECT_EQ(int(browser_codec::DecodeStatus::kRefused),
              int(browser_codec::DecodeMessageChecked(payload, refuse, message)));
    EXPECT_EQ(std::vector<std::string>{"m"}, asked);
    EXPECT_EQ(nullptr, message.get());
    const browser_codec::NameCheck accept = [](const std::string &) { return true; };
    EXPECT_EQ(int(browser_codec::DecodeStatus::kMalformed),
              int(browser_codec::DecodeMessageChecked(payload, accept, message)));
}

// 8 MiB of one-byte nulls once became about 680 MiB of value objects. Each
// case decodes in a fresh process (a death test run in a new program), so
// that no earlier test's heap hides or adds to the peak.
TEST(BrowserCodec, EightMebibytesOfNullsAreRefusedWithThePeakBounded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint32_t kBytes = 8u * 1024 * 1024;
    int grownMiB = -1;
    const auto exited = [&grownMiB](int status) {
        grownMiB = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return grownMiB >= 0 && grownMiB <= 250;
    };
    // The count alone is past the bounds: nothing is made.
    EXPECT_EXIT(DecodeAndExit([] { return Nulls(kBytes); }), exited, "");
    if (kPeakIsOurs) {
        EXPECT_LE(grownMiB, 8);
    }
    const int topMiB = grownMiB;
    // Lists just under a million each: the first is made, the second refused.
    EXPECT_EXIT(DecodeAndExit([] { return Nulls(8, 999000); }), exited, "");
    if (kPeakIsOurs) {
        EXPECT_LE(grownMiB, 160);
    }
    std::cout << "[ figures  ] the peak grew by " << topMiB << " MiB (at the top), " << grownMiB << " MiB (in lists)\n";
}
