// The combo box: list height, object names, selection properties and signals,
// opening and closing, the disabled state.

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqComboBox.h"
#include "YqComboItemPrivate.h"
#include "YqComboViewPrivate.h"
#include "YqLabel.h"

#include <QCursor>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

using yqtest::ScreenRatio;

// The helpers reach the combo's parts by type, because the test holds pointers only to the combo
// itself.
class ComboBoxTest : public yqtest::WidgetTest {
protected:
    // Returns the first list view found anywhere below the combo.
    static YqComboViewPrivate *View(YqComboBox &combo) { return combo.findChild<YqComboViewPrivate *>(); }
    static std::vector<YqComboItemPrivate *> Items(YqComboBox &combo) { return View(combo)->Items(); }
    static YqLabel *Label(YqComboBox &combo) {
        // Only direct children are searched, so the labels nested inside the items are never
        // picked up.
        return combo.findChild<YqLabel *>(QString(), Qt::FindDirectChildrenOnly);
    }
    static YqButton *Arrow(YqComboBox &combo) {
        // Items are skipped here, and the first other direct YqButton child is taken as the arrow,
        // or null when there is none.
        for (auto *child : combo.findChildren<YqButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<YqComboItemPrivate *>(child) == nullptr) {
                return child;
            }
        }
        return nullptr;
    }
    // Which items (and their two labels) carry "Selected".
    static std::vector<bool> Selection(YqComboBox &combo) {
        std::vector<bool> selected;
        for (YqComboItemPrivate *item : Items(combo)) {
            const bool flag = item->property("Selected").toBool();
            for (YqLabel *label : item->findChildren<YqLabel *>()) {
                // Each label inside an item must carry the same mark as the item, and any mismatch
                // fails inside this helper under the label's name.
                EXPECT_EQ(label->property("Selected").toBool(), flag) << label->objectName().toStdString();
            }
            selected.push_back(flag);
        }
        return selected;
    }
};

TEST_F(ComboBoxTest, ListIsAsHighAsItsItems) {
    const double r = ScreenRatio();
    YqComboBox combo;
    EXPECT_EQ(combo.ItemHeight(), 32);
    EXPECT_EQ(combo.GetItemsSize(), 0);
    for (const char *text : {"one", "two", "three"}) {
        combo.AddItem(QString::fromLatin1(text), false);
    }
    // The list is three item heights plus 4 at top and bottom, all scaled, so at a ratio of 1.5 it
    // is 32*1.5*3 + 2*4*1.5 = 144 + 12 = 156.
    const int height = int(32 * r * 3 + 2 * 4 * r);
    EXPECT_EQ(View(combo)->height(), height);
    if (r == 1.5) {
        EXPECT_EQ(height, 156);
    }
    // An item with empty text is not added, even when it is marked as selected, so both the count
    // and the height stay the same.
    combo.AddItem(QString(), true);
    EXPECT_EQ(combo.GetItemsSize(), 3);
    EXPECT_EQ(View(combo)->height(), height);
    for (YqComboItemPrivate *item : Items(combo)) {
        EXPECT_EQ(item->height(), int(32 * r));
    }

    // A new item height counts for the window from the next item on; items stay 32 high.
    combo.SetItemHeight(40);
    combo.AddItem(QStringLiteral("four"), false);
    // At a ratio of 1 the list becomes 40*4 + 8 = 168.
    EXPECT_EQ(View(combo)->height(), int(40 * r * 4 + 2 * 4 * r));
    EXPECT_EQ(Items(combo).back()->height(), int(32 * r));

    // Clear keeps the window's height and the label's text.
    combo.SetCurrentIndex(1, true);
    // Item "two" is selected just before the list is cleared, so that the text kept afterwards can
    // be checked.
    combo.Clear();
    EXPECT_EQ(combo.GetItemsSize(), 0);
    EXPECT_EQ(View(combo)->height(), int(40 * r * 4 + 2 * 4 * r));
    EXPECT_EQ(combo.Text(), QStringLiteral("two"));
}

TEST_F(ComboBoxTest, PartsAreNamedAfterTheComboBox) {
    YqComboBox combo;
    combo.AddItem(QStringLiteral("before"), false);
    // The name is set between two additions, so only the second item is named after it.
    combo.SetObjName(QStringLiteral("Lang"));
    combo.AddItem(QStringLiteral("after"), false);

    EXPECT_EQ(combo.objectName(), QStringLiteral("Lang"));
    EXPECT_EQ(Label(combo)->objectName(), QStringLiteral("Lang_ComboText"));
    EXPECT_EQ(Arrow(combo)->objectName(), QStringLiteral("Lang_ComboArrow"));
    EXPECT_EQ(View(combo)->objectName(), QStringLiteral("Lang_ComboView"));
    // A closed combo carries Open false on itself and on its arrow.
    EXPECT_EQ(combo.property("Open"), QVariant(false));
    EXPECT_EQ(Arrow(combo)->property("Open"), QVariant(false));

    // Items take the list window's name when they are added.
    const auto items = Items(combo);
    // The item added before the name was set took the empty view name, giving "_Item".
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("_Item"));
    const YqComboItemPrivate *item = items[1];
    EXPECT_EQ(item->objectName(), QStringLiteral("Lang_ComboView_Item"));
    // An item's text and icon labels take their names from the item's own name.
    EXPECT_NE(item->findChild<YqLabel *>(QStringLiteral("Lang_ComboView_Item_Text")), nullptr);
    EXPECT_NE(item->findChild<YqLabel *>(QStringLiteral("Lang_ComboView_Item_Icon")), nullptr);
}

TEST_F(ComboBoxTest, SelectionByIndexByClickAndByNotice) {
    YqComboBox combo;
    EXPECT_EQ(combo.Text(), QString());
    // Adding an item with true selects it, so A starts out marked.
    combo.AddItem(QStringLiteral("A"), true);
    combo.AddItem(QStringLiteral("B"), false);
    combo.AddItem(QStringLiteral("C"), false);
    QSignalSpy changed(&combo, &YqComboBox::sigSelectedChanged);
    EXPECT_EQ(Selection(combo), (std::vector<bool>{true, false, false}));

    combo.SetCurrentIndex(3, false);
    // Out-of-range indices emit nothing and leave the marks alone, but they do clear the text.
    combo.SetCurrentIndex(-1, false);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Selection(combo), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(combo.Text(), QString());

    // Passing true as the second argument moves the marks and the text without emitting
    // sigSelectedChanged, while false, as at the next call, emits it with the index.
    combo.SetCurrentIndex(1, true);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Selection(combo), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(combo.Text(), QStringLiteral("B"));
    EXPECT_EQ(Label(combo)->text(), QStringLiteral("B"));

    combo.SetCurrentIndex(0, false);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 0);

    // Clicking an item emits its index and moves the marks.
    Items(combo)[2]->click();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 2);
    EXPECT_EQ(Selection(combo), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(combo.Text(), QStringLiteral("C"));

    // A notice of the program's own selection leaves the items' marks alone.
    combo.onSelectedChange(1);
    EXPECT_EQ(combo.Text(), QStringLiteral("B"));
    combo.onSelectedChange(3);
    EXPECT_EQ(combo.Text(), QString());
    combo.onSelectedChange(-1);
    // Of the three notices, two emit a signal, and the second of those carries 3.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 3);
    EXPECT_EQ(Selection(combo), (std::vector<bool>{false, false, true}));

    // The text can be set freely, even to a value that is not an item.
    combo.SetText(QStringLiteral("free text"));
    EXPECT_EQ(combo.Text(), QStringLiteral("free text"));
}

TEST_F(ComboBoxTest, PressesOpenAndCloseTheList) {
    YqComboBox combo;
    combo.AddItem(QStringLiteral("A"), false);
    combo.setFixedSize(120, 30);
    // Keeps the system cursor on the point that is pressed.
    QCursor::setPos(combo.mapToGlobal(QPoint(10, 10)));

    // The first press opens the list and sets Open on both the combo and its arrow.
    QTest::mousePress(&combo, Qt::LeftButton, Qt::NoModifier, {10, 10});
    EXPECT_TRUE(View(combo)->isVisible());
    EXPECT_EQ(combo.property("Open"), QVariant(true));
    EXPECT_EQ(Arrow(combo)->property("Open"), QVariant(true));
    QTest::mouseRelease(&combo, Qt::LeftButton, Qt::NoModifier, {10, 10});

    // A second press while the list is open closes it and clears Open again.
    QTest::mousePress(&combo, Qt::LeftButton, Qt::NoModifier, {10, 10});
    EXPECT_FALSE(View(combo)->isVisible());
    EXPECT_EQ(combo.property("Open"), QVariant(false));
    EXPECT_EQ(Arrow(combo)->property("Open"), QVariant(false));
    QTest::mouseRelease(&combo, Qt::LeftButton, Qt::NoModifier, {10, 10});
}

TEST_F(ComboBoxTest, DisablingReachesEveryPart) {
    YqComboBox combo;
    combo.SetDisabled(true);
    // The combo, its label, its arrow and its list must all be disabled and carry the property
    // disabled=true.
    for (QWidget *part : {static_cast<QWidget *>(&combo), static_cast<QWidget *>(Label(combo)),
                          static_cast<QWidget *>(Arrow(combo)), static_cast<QWidget *>(View(combo))}) {
        EXPECT_FALSE(part->isEnabled());
        EXPECT_EQ(part->property("disabled"), QVariant(true));
    }
    EXPECT_EQ(combo.cursor().shape(), Qt::ForbiddenCursor);
    // Enabling again restores the parts, their properties and the arrow cursor.
    combo.SetDisabled(false);
    EXPECT_TRUE(Arrow(combo)->isEnabled());
    EXPECT_EQ(View(combo)->property("disabled"), QVariant(false));
    EXPECT_EQ(combo.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ComboBoxTest, SizesAreDesignSizes) {
    const double r = ScreenRatio();
    YqComboBox combo;
    combo.SetFixedSizeEx(101, 31);
    // The Ex setters take design sizes and scale them by the ratio, truncating, so at 1.5 the size
    // 101x31 becomes 151x46.
    EXPECT_EQ(combo.size(), QSize(int(101 * r), int(31 * r)));
    combo.SetFixedWidthEx(77);
    EXPECT_EQ(combo.width(), int(77 * r));
    combo.SetFixedHeightEx(21);
    EXPECT_EQ(combo.height(), int(21 * r));
    // The arrow has a design size of 12, which gives 18 at a ratio of 1.5.
    EXPECT_EQ(Arrow(combo)->size(), QSize(int(12 * r), int(12 * r)));
}

} // namespace
