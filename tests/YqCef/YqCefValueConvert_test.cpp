// Values between the engine and Qt, both ways, and the event type.
#include "BrowserEngineControl.h"
#include "BrowserValueCodec.h"
#include "CefTestSupport.h"
#include "YqCefEvent.h"
#include "YqCefValueConvert.h"

#include "CountedAllocations.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <cmath>
#include <vector>

using yqtest::AllocationsOf;

namespace {

// Each call starts from a fresh engine value, whose type is null, and converts the QVariant into
// it.
CefRefPtr<CefValue> ToCef(const QVariant &v) {
    CefRefPtr<CefValue> value = CefValue::Create();
    QVariantToCefValue(value, &v);
    return value;
}

// The target starts as a string so the tests can see that a conversion overwrote it. An invalid
// result then means the conversion wrote an invalid QVariant.
QVariant ToQt(CefRefPtr<CefValue> value) {
    QVariant v(QStringLiteral("unchanged"));
    CefValueToQVariant(&v, value);
    return v;
}

// value to the engine, over the wire to the other side and back to Qt, as a
// page's event travels.
QVariant ThroughTheWire(const QVariant &value) {
    // The value rides as argument 0 of a message named like the page-event message, so it passes
    // through the same encoder and decoder.
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("YqCefClientBrowser.TriggerEvent");
    message->GetArgumentList()->SetValue(0, ToCef(value));
    std::string frame;
    EXPECT_TRUE(browser_codec::EncodeMessage(message, frame));
    CefRefPtr<CefProcessMessage> decoded;
    // DecodeMessage is given the encoded frame without its first four bytes.
    EXPECT_TRUE(browser_codec::DecodeMessage(std::string_view(frame).substr(4), decoded));
    // If decoding fails, the result is an invalid QVariant, so the test fails on comparison
    // instead of dereferencing null.
    return decoded ? ToQt(decoded->GetArgumentList()->GetValue(0)) : QVariant();
}

// Wraps the integer 1 in the given number of single-element lists. NestedLists(2) is [[1]].
QVariant NestedLists(int lists) {
    QVariant v(1);
    for (int i = 0; i < lists; ++i) {
        v = QVariantList{v};
    }
    return v;
}

} // namespace

// Each row gives the engine type a Qt type becomes and the Qt value it returns as. Unsigned and
// 64-bit integers travel as doubles. QChar becomes its code as an int, so 'A' returns as 65.
TEST(YqCefValueConvert, QtTypesToTheEngineAndBack) {
    const struct {
        QVariant in;
        cef_value_type_t engineType;
        QVariant back;
    } cases[] = {
        {QVariant(), VTYPE_NULL, QVariant()},
        {QVariant(true), VTYPE_BOOL, QVariant(true)},
        {QVariant(-7), VTYPE_INT, QVariant(-7)},
        {QVariant(7u), VTYPE_DOUBLE, QVariant(7.0)},
        {QVariant(qlonglong(1) << 40), VTYPE_DOUBLE, QVariant(double(qlonglong(1) << 40))},
        {QVariant(qulonglong(5)), VTYPE_DOUBLE, QVariant(5.0)},
        {QVariant(2.5), VTYPE_DOUBLE, QVariant(2.5)},
        {QVariant(QChar('A')), VTYPE_INT, QVariant(65)},
        {QVariant(QString::fromUtf8("页面 ok")), VTYPE_STRING, QVariant(QString::fromUtf8("页面 ok"))},
        {QVariant(QByteArray("\x00\x01\xff", 3)), VTYPE_BINARY, QVariant(QByteArray("\x00\x01\xff", 3))},
        {QVariant(QVariantList{1, "a", QVariantList{true}}), VTYPE_LIST,
         QVariant(QVariantList{1, "a", QVariantList{true}})},
        {QVariant(QVariantMap{{"b", 1}, {"a", QVariantMap{{"x", 2.5}}}}), VTYPE_DICTIONARY,
         QVariant(QVariantMap{{"b", 1}, {"a", QVariantMap{{"x", 2.5}}}})},
    };
    for (const auto &c : cases) {
        const CefRefPtr<CefValue> value = ToCef(c.in);
        EXPECT_EQ(c.engineType, value->GetType()) << c.in.typeName();
        const QVariant back = ToQt(value);
        EXPECT_EQ(c.back, back) << c.in.typeName();
        // QVariant equality can match across numeric types, so the type is checked separately. For
        // example, 7u must come back as a double 7.0.
        EXPECT_EQ(c.back.type(), back.type()) << c.in.typeName();
    }
    // 2^53 + 1 arrives as the double 2^53.
    EXPECT_EQ(9007199254740992.0, ToCef(QVariant(qlonglong(9007199254740993LL)))->GetDouble());
}

// Invalid and null engine values both overwrite the target with an invalid QVariant.
TEST(YqCefValueConvert, EngineTypesToQt) {
    EXPECT_FALSE(ToQt(CefValue::CreateInvalid()).isValid());
    EXPECT_FALSE(ToQt(CefValue::Create()).isValid()) << "null";
    CefRefPtr<CefValue> text = CefValue::Create();
    text->SetString(CefString(std::u16string(u"ab\0cd", 5)));
    EXPECT_EQ(QVariant(QString("ab")), ToQt(text)) << "read up to the first NUL";
    // Engine text reaches Qt unit for unit, lone surrogates included; only a
    // leading byte order mark is taken off.
    const std::vector<std::pair<std::u16string, QString>> texts = {
        {std::u16string{char16_t(0xD800), u'a', char16_t(0xDC00)},
         QString(QVector<QChar>{QChar(0xD800), QChar('a'), QChar(0xDC00)}.constData(), 3)},
        {std::u16string{u'a', char16_t(0xFEFF), u'b'}, QString::fromUtf16(u"a\uFEFFb")},
        {std::u16string{char16_t(0xFEFF), u'a', u'b'}, QString("ab")},
        {std::u16string(100, u'x') + u"\u4E2D", QString(100, QChar('x')) + QChar(0x4E2D)},
    };
    for (const auto &entry : texts) {
        text->SetString(CefString(entry.first));
        EXPECT_EQ(QVariant(entry.second), ToQt(text)) << entry.second.size();
    }
    CefRefPtr<CefValue> dict = CefValue::Create();
    CefRefPtr<CefDictionaryValue> d = CefDictionaryValue::Create();
    // The dictionary key contains a NUL. Like string values, it is read only up to the NUL, so the
    // key becomes "k".
    d->SetValue(CefString(std::u16string(u"k\0x", 3)), ToCef(1));
    dict->SetDictionary(d);
    EXPECT_EQ(QVariant(QVariantMap{{"k", 1}}), ToQt(dict));
}

// Maps come back with every key and value, in key order, whatever their
// size, nesting and keys: empty ones, non-ASCII and long keys, and maps past
// the size where the engine's dictionaries change how they hold entries.
TEST(YqCefValueConvert, ValuesComeBackThroughTheWireAsTheyWent) {
    // big has 1000 entries; rooms has 40 entries, each holding a small map with a list.
    QVariantMap big;
    QVariantMap rooms;
    for (int i = 0; i < 1000; ++i) {
        // Every third entry holds an int and the rest hold strings. "key 0" holds 0 and "key 1"
        // holds "value 1".
        big.insert(QString("key %1").arg(i), i % 3 == 0 ? QVariant(i) : QVariant(QString("value %1").arg(i)));
        if (i < 40) {
            rooms.insert(QString("room%1").arg(i), QVariantMap{{"id", i}, {"users", QVariantList{i, 0.5, true}}});
        }
    }
    // QMap orders keys by UTF-16 code unit. "Zeta" sorts before "alpha" because 'Z' is 0x5A and
    // 'a' is 0x61, which checks case-sensitive ordering on return. The fourth key ends in a
    // four-byte UTF-8 sequence, which becomes a surrogate pair.
    const QVariantMap keys{{"", 1},
                           {QString::fromUtf8("页面"), QString::fromUtf8("值")},
                           {QString::fromUtf8("ключ"), 2.5},
                           {QString::fromUtf8("a\xF0\x9F\x98\x80"), QVariantList{}},
                           {QString(40, QChar('k')), QVariantMap{}},
                           {"Zeta", false},
                           {"alpha", QByteArray("\x00\x01", 2)}};
    const struct {
        const char *what;
        QVariant value;
    } cases[] = {
        {"empty map", QVariantMap{}},
        {"empty list", QVariantList{}},
        {"empty text", QString()},
        {"keys of every kind", keys},
        {"maps in lists in maps",
         QVariantMap{{"a", QVariantList{QVariantMap{{"b", QVariantList{1, "c"}}}, QVariantMap{}}}}},
        {"1000 entries", big},
        {"40 nested maps", rooms},
        {"a list of maps", QVariantList{keys, QVariantMap{}, rooms}},
    };
    for (const auto &c : cases) {
        const QVariant back = ThroughTheWire(c.value);
        EXPECT_EQ(c.value, back) << c.what;
        // For maps, the key lists are compared as well as the whole value.
        if (c.value.type() == QVariant::Map) {
            EXPECT_EQ(c.value.toMap().keys(), back.toMap().keys()) << c.what;
        }
    }
}

// An engine dictionary filled out of key order past the point where it
// holds its entries in a tree reaches Qt whole and in order.
TEST(YqCefValueConvert, DictionariesFilledOutOfOrderReachQtWhole) {
    // Keys are zero-padded to four digits so text order matches number order. i = 7 gives "k0007".
    // Inserting from the highest index down fills the engine dictionary in reverse of that order.
    for (const int size : {3, 33, 300}) {
        CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
        QVariantMap expected;
        for (int i = size - 1; i >= 0; --i) {
            const QString key = QString("k%1").arg(i, 4, 10, QChar('0'));
            dict->SetValue(CefString(key.toStdString()), ToCef(i));
            expected.insert(key, i);
        }
        CefRefPtr<CefValue> value = CefValue::Create();
        value->SetDictionary(dict);
        EXPECT_EQ(QVariant(expected), ToQt(value)) << size;
        // The same map is also sent through the encoder and decoder, so both paths are checked at
        // each size.
        EXPECT_EQ(QVariant(expected), ThroughTheWire(expected)) << size;
    }
}

// Engine dictionaries reach Qt entry by entry as they are held: the
// conversion makes no key lists and looks up no key, so it allocates what
// making the same Qt map allocates, at every nesting level.
TEST(YqCefValueConvert, DictionariesReachQtWithoutKeyLists) {
    // Builds 20 maps of 50 entries each, every value a one-entry map. Keys are zero-padded and
    // arrive in order, so inserting at constEnd() appends without searching. This is the cheapest
    // way to build the same map.
    const auto rooms = [] {
        QVariantMap outer;
        for (int i = 0; i < 20; ++i) {
            QVariantMap inner;
            for (int j = 0; j < 50; ++j) {
                inner.insert(inner.constEnd(), QString("k%1").arg(j, 3, 10, QChar('0')), QVariantMap{{"v", j}});
            }
            outer.insert(outer.constEnd(), QString("room%1").arg(i, 2, 10, QChar('0')), inner);
        }
        return QVariant(outer);
    };
    const QVariant expected = rooms();
    const CefRefPtr<CefValue> value = ToCef(expected);
    QVariant made;
    // AllocationsOf counts the allocations made while the lambda runs.
    const long making = AllocationsOf([&] { made = rooms(); });
    // Once first: the engine's state is made on its first use.
    QVariant back;
    CefValueToQVariant(&back, value);
    const long converting = AllocationsOf([&] { CefValueToQVariant(&back, value); });
    EXPECT_EQ(expected, back);
    // Converting may allocate no more than building the identical map directly.
    EXPECT_LE(converting, making);
}

// A QStringList and a QVariantHash are unsupported. Each logs a warning and leaves the target as
// it was: int 3 in one case, null in the other. Each of the four calls with a null pointer logs
// "Invalid arguments" and changes nothing.
TEST(YqCefValueConvert, UnsupportedAndInvalidArgumentsWarnAndChangeNothing) {
    cef_test::QtApp();
    cef_test::WarningCapture warnings;
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetInt(3);
    const QVariant list(QStringList{"a"});
    QVariantToCefValue(value, &list);
    EXPECT_EQ(VTYPE_INT, value->GetType()) << "kept what it held";
    EXPECT_EQ(3, value->GetInt());
    const QVariant fresh(QVariantHash{{"a", 1}});
    CefRefPtr<CefValue> created = CefValue::Create();
    QVariantToCefValue(created, &fresh);
    EXPECT_EQ(VTYPE_NULL, created->GetType());
    QVariantToCefValue(nullptr, &list);
    QVariantToCefValue(value, nullptr);
    QVariant target(5);
    CefValueToQVariant(&target, nullptr);
    CefValueToQVariant(nullptr, value);
    EXPECT_EQ(QVariant(5), target);

    const QStringList lines = warnings.lines();
    ASSERT_EQ(6, lines.size()) << lines.join("|").toStdString();
    EXPECT_EQ("Unsupported QVariantType conversion: QVariant::QStringList", lines[0].toStdString());
    // Only the prefix of the second warning is checked.
    EXPECT_TRUE(lines[1].startsWith("Unsupported QVariantType conversion: ")) << lines[1].toStdString();
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ("Invalid arguments", lines[i].toStdString());
    }
}

// The failure switch is turned off straight after the one conversion, so no later conversion sees
// it. A dictionary whose keys cannot be read becomes an empty map, plus one warning.
TEST(YqCefValueConvert, FailedKeyListGivesAnEmptyMap) {
    cef_test::QtApp();
    cef_test::WarningCapture warnings;
    CefRefPtr<CefValue> dict = ToCef(QVariantMap{{"a", 1}});
    BrowserEngineControl::SetFailDictionaryKeys(true);
    const QVariant back = ToQt(dict);
    BrowserEngineControl::SetFailDictionaryKeys(false);
    EXPECT_EQ(QVariant(QVariantMap()), back);
    EXPECT_EQ(QStringList{"Failed to get cef dictionary keys"}, warnings.lines());
}

TEST(YqCefValueConvert, NestingIsCutBelowSixtyFourLevels) {
    cef_test::QtApp();
    // 64 nested lists convert whole. With 65, the innermost value is dropped to null and one
    // warning is logged.
    for (const int lists : {64, 65}) {
        cef_test::WarningCapture warnings;
        CefRefPtr<CefValue> value = ToCef(NestedLists(lists));
        CefRefPtr<CefValue> inner = value;
        // Walks down one list per level to the value at the bottom.
        for (int i = 0; i < lists; ++i) {
            inner = inner->GetList()->GetValue(0);
        }
        EXPECT_EQ(lists == 64 ? VTYPE_INT : VTYPE_NULL, inner->GetType()) << lists;
        EXPECT_EQ(lists == 64 ? 0 : 1, warnings.lines().count("Value nesting too deep")) << lists;
    }
    // The other way: an engine chain of 65 lists comes back cut at the same depth.
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetInt(1);
    for (int i = 0; i < 65; ++i) {
        CefRefPtr<CefListValue> list = CefListValue::Create();
        list->SetValue(0, value);
        value = CefValue::Create();
        value->SetList(list);
    }
    cef_test::WarningCapture warnings;
    QVariant back = ToQt(value);
    // Below 65 levels the value is invalid, so the conversion in this direction is cut at the same
    // depth.
    for (int i = 0; i < 65; ++i) {
        back = back.toList().value(0);
    }
    EXPECT_FALSE(back.isValid());
    EXPECT_EQ(QStringList{"Value nesting too deep"}, warnings.lines());
}

// arguments() returns the event's own list, so appending to it changes the event. Copies and
// assignments take a separate snapshot that later changes to the source do not reach. A default
// event has an empty name, and the type can be stored in and read back from a QVariant.
TEST(YqCefEventTest, ArgumentsAreTheEventsOwnAndCopiesAreSnapshots) {
    YqCefEvent event("WebCallback");
    EXPECT_EQ("WebCallback", event.eventName().toStdString());
    EXPECT_TRUE(event.arguments().isEmpty());
    const YqCefEvent before(event);
    event.arguments().append(QString("{}"));
    EXPECT_EQ(1, event.arguments().size());
    EXPECT_EQ(0, YqCefEvent(before).arguments().size());
    YqCefEvent assigned;
    assigned = event;
    event.setArguments({1, 2});
    event.setEventName("other");
    EXPECT_EQ("WebCallback", assigned.eventName().toStdString());
    EXPECT_EQ(QList<QVariant>{QString("{}")}, assigned.arguments());
    EXPECT_TRUE(YqCefEvent().eventName().isEmpty());
    const QVariant v = QVariant::fromValue(assigned);
    EXPECT_EQ("WebCallback", v.value<YqCefEvent>().eventName().toStdString());
}
