// A program's source as programs using the kit write them: every header of
// the kit, then the program's own meta-type declaration of std::string (a
// common line where std::string travels through signals). That this file
// compiles is most of the test; at run time the program's declaration and
// the kit's registration by name must be the one type.

#include "WidgetTestEnv.h"
#include "YqKitAllHeaders.h" // generated: every header of the kit

#include <QMetaType>
#include <QObject>
#include <QTest>
#include <QVariant>

#include <string>

Q_DECLARE_METATYPE(std::string)

namespace {

constexpr int kWaitMs = 10000;

class KitHeadersTest : public yqtest::WidgetTest {};

TEST_F(KitHeadersTest, AProgramDeclaringStdStringReceivesTheMenusStringsQueued) {
    // The program's declaration registers first, the menu's by name after it.
    const int declared = qMetaTypeId<std::string>();
    YqRadiusArrowMenu menu(nullptr, QStringLiteral("YqRadiusArrowMenu_Item"), 4);
    EXPECT_EQ(QMetaType::type("std::string"), declared);

    QObject receiver;
    std::string name;
    std::string data;
    QObject::connect(
        &menu, &YqRadiusArrowMenu::sigTriggered, &receiver,
        [&](int, const std::string &n, const std::string &d) {
            name = n;
            data = d;
        },
        Qt::QueuedConnection);
    emit menu.sigTriggered(3, "name", "data");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !name.empty(); }, kWaitMs));
    EXPECT_EQ(name, "name");
    EXPECT_EQ(data, "data");
    EXPECT_EQ(QVariant::fromValue(std::string("x")).value<std::string>(), "x");
}

} // namespace
