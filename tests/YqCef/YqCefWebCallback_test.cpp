// The WebCallback envelope pages receive from SendMessageToWeb.
#include "YqCefPrivate.h"

#include <gtest/gtest.h>

// Members come out in json11's sorted key order whatever the argument order. The data text is
// parsed and re-serialised with its object keys sorted, so {"b":1,"a":[true]} becomes {"a":
// [true], "b": 1}. Quotes and newlines in strings are escaped as \" and \n.
TEST(YqCefWebCallback, MembersInKeyOrderWithTheirValues) {
    const QString text =
        YqCefPrivate::BuildWebCallback(-7, QStringLiteral("完成 \"ok\""), QStringLiteral("sdk\n1"),
                                       QStringLiteral("evt"), QStringLiteral("{\"b\":1,\"a\":[true]}"), 1700000000);
    EXPECT_EQ(text.toStdString(), "{\"code\": -7, \"data\": {\"a\": [true], \"b\": 1}, \"event\": \"evt\", "
                                  "\"exectime\": 1700000000, \"message\": \"完成 \\\"ok\\\"\", \"sdk\": \"sdk\\n1\"}");
}

TEST(YqCefWebCallback, DataThatIsNotJsonBecomesNull) {
    struct Case {
        const char *data;
        const char *expected;
    };
    const Case cases[] = {
        {"", "null"},
        {"not json", "null"},
        {"{\"a\": 1", "null"},
        {"/* c */ 1", "null"},
        {"[1, \"x\", null]", "[1, \"x\", null]"},
        {"3.5", "3.5"},
        {"\"text\"", "\"text\""},
    };
    // Every case uses empty strings and zeros, so only data varies. Empty text, an unterminated
    // object and a leading comment all fail to parse and give null.
    for (const Case &c : cases) {
        const QString text =
            YqCefPrivate::BuildWebCallback(0, QString(), QString(), QString(), QString::fromUtf8(c.data), 0);
        EXPECT_EQ(text.toStdString(), std::string("{\"code\": 0, \"data\": ") + c.expected +
                                          ", \"event\": \"\", \"exectime\": 0, \"message\": \"\", \"sdk\": \"\"}")
            << c.data;
    }
}
