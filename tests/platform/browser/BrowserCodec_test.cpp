// The wire form of process messages: golden bytes, refused frames, nesting.
#include "BrowserValueCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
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
