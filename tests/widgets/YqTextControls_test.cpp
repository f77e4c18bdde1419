// Labels, the loading label, the line edit, the limited text edit and the
// icon-text label. The loading animation comes from this test's resources.

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqIconText.h"
#include "YqLabel.h"
#include "YqLineEdit.h"
#include "YqLoadingLabel.h"
#include "YqTextEdit.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMovie>
#include <QPointer>
#include <QRegExpValidator>
#include <QSignalSpy>
#include <QTest>

namespace {

using yqtest::ScreenRatio;

// Adds nothing to WidgetTest. It groups these tests and serves as the base of TextEditTest.
class TextControlsTest : public yqtest::WidgetTest {};

// Chosen to be wider than the narrow controls it is put into below.
const QString kLongText = QStringLiteral("A text long enough to need eliding in a narrow control");

// At a width equal to the text's advance the text stays whole. One pixel less gives exactly
// QFontMetrics::elidedText with ElideRight, which ends in U+2026.
TEST_F(TextControlsTest, AutoTextElidesOnlyWhenWiderThanTheLabel) {
    YqLabel label;
    const QFontMetrics metrics(label.font());
    const int advance = metrics.horizontalAdvance(kLongText);

    // The width is set before SetAutoText because elision is measured against the label's width at
    // that call.
    label.setFixedWidth(advance);
    label.SetAutoText(kLongText);
    EXPECT_EQ(label.text(), kLongText);

    label.setFixedWidth(advance - 1);
    label.SetAutoText(kLongText);
    EXPECT_EQ(label.text(), metrics.elidedText(kLongText, Qt::ElideRight, advance - 1));
    EXPECT_NE(label.text(), kLongText);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
}

TEST_F(TextControlsTest, LabelClicksImagesAndProperties) {
    YqLabel label;
    QSignalSpy clicked(&label, &YqLabel::sigClicked);
    // One left click on the label gives exactly one sigClicked.
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    label.SetImage(image);
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(6, 4));
    // Empty paths to SetImage and SetPixmap leave the earlier 6 x 4 pixmap in place.
    label.SetImage(QString());
    label.SetPixmap(QString());
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(6, 4));

    label.SetProperty(QStringLiteral("state"), QStringLiteral("hover"));
    EXPECT_EQ(label.property("state"), QVariant(QStringLiteral("hover")));
}

TEST_F(TextControlsTest, LoadingLabelPlaysTheProgramsAnimation) {
    YqLoadingLabel label;
    // The movie is owned by the label, valid, two frames long and already running right after
    // construction.
    QMovie *movie = label.movie();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->parent(), &label);
    EXPECT_TRUE(movie->isValid());
    EXPECT_EQ(movie->frameCount(), 2);
    EXPECT_EQ(movie->state(), QMovie::Running);

    // SetFixedSize also scales the movie's frames to 48 x 40. The wait of up to 10 s then shows
    // the animation advancing to frame 1.
    label.SetFixedSize(QSize(48, 40));
    EXPECT_EQ(label.size(), QSize(48, 40));
    EXPECT_EQ(movie->scaledSize(), QSize(48, 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return movie->currentFrameNumber() == 1; }, 10000));
}

TEST_F(TextControlsTest, LineEditElidesToItsWidthWithTheCursorAtTheStart) {
    YqLineEdit edit;
    edit.setFixedWidth(90);
    const QFontMetrics metrics(edit.font());

    // A width of -1 elides to the edit's own 90 pixels, while an explicit 40 elides to 40. Either
    // way the cursor goes to 0, so the start of the text is shown.
    edit.SetTextAutoElided(kLongText, -1);
    EXPECT_EQ(edit.text(), metrics.elidedText(kLongText, Qt::ElideRight, 90));
    EXPECT_NE(edit.text(), kLongText);
    EXPECT_EQ(edit.cursorPosition(), 0);

    edit.SetTextAutoElided(kLongText, 40);
    EXPECT_EQ(edit.text(), metrics.elidedText(kLongText, Qt::ElideRight, 40));

    // Text that fits is set unchanged.
    edit.SetTextAutoElided(QStringLiteral("short"), -1);
    EXPECT_EQ(edit.text(), QStringLiteral("short"));
    EXPECT_EQ(edit.cursorPosition(), 0);
}

TEST_F(TextControlsTest, HideAndDisplayButtonsSwapWithTheEchoMode) {
    YqLineEdit edit;
    auto *hide = edit.findChild<YqButton *>(QStringLiteral("YqLineEdit_HideBtn"));
    auto *display = edit.findChild<YqButton *>(QStringLiteral("YqLineEdit_DisplayBtn"));
    ASSERT_NE(hide, nullptr);
    ASSERT_NE(display, nullptr);
    // The eye buttons are 16 x 16, take no focus and are both hidden until asked for.
    EXPECT_EQ(hide->size(), QSize(16, 16));
    EXPECT_EQ(hide->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(hide->isVisibleTo(&edit));
    EXPECT_FALSE(display->isVisibleTo(&edit));

    // The rows run in order, each starting from the state the previous one left. Turning the
    // buttons on masks the text, the two buttons swap with the echo mode, turning them on again
    // while unmasked changes nothing, and turning them off leaves the echo at Normal.
    const struct {
        const char *step;
        std::function<void()> action;
        bool hideVisible;
        bool displayVisible;
        QLineEdit::EchoMode echo;
    } steps[] = {
        {"buttons on", [&] { edit.SetHideBtnVisible(true); }, true, false, QLineEdit::Password},
        {"unmask", [&] { hide->click(); }, false, true, QLineEdit::Normal},
        {"buttons on while shown", [&] { edit.SetHideBtnVisible(true); }, false, true, QLineEdit::Normal},
        {"mask", [&] { display->click(); }, true, false, QLineEdit::Password},
        {"buttons off", [&] { edit.SetHideBtnVisible(false); }, false, false, QLineEdit::Normal},
    };
    for (const auto &s : steps) {
        s.action();
        EXPECT_EQ(hide->isVisibleTo(&edit), s.hideVisible) << s.step;
        EXPECT_EQ(display->isVisibleTo(&edit), s.displayVisible) << s.step;
        EXPECT_EQ(edit.echoMode(), s.echo) << s.step;
    }
}

TEST_F(TextControlsTest, NumberOnlyOwnsOnlyItsOwnValidator) {
    YqLineEdit edit;
    edit.SetNumberOnly(false);
    EXPECT_EQ(edit.validator(), nullptr);

    // The validator installed here accepts digits only, so typing 12a3-4 keeps 1234.
    edit.SetNumberOnly(true);
    QPointer<const QValidator> made = edit.validator();
    const auto *regExp = qobject_cast<const QRegExpValidator *>(made.data());
    ASSERT_NE(regExp, nullptr);
    EXPECT_EQ(regExp->regExp().pattern(), QStringLiteral("[0-9]*"));
    QTest::keyClicks(&edit, QStringLiteral("12a3-4"));
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    // Turning the mode off removes the validator. The QPointer going null shows that the edit
    // deleted the validator it made itself.
    edit.SetNumberOnly(false);
    EXPECT_EQ(edit.validator(), nullptr);
    EXPECT_TRUE(made.isNull());

    // A validator of the program's is unset, never deleted.
    QObject owner;
    // The validator is parented to owner, so it outlives the edit's call and is destroyed with
    // owner at the end of the test.
    QPointer<QIntValidator> programs = new QIntValidator(&owner);
    edit.setValidator(programs);
    edit.SetNumberOnly(false);
    EXPECT_EQ(edit.validator(), nullptr);
    EXPECT_FALSE(programs.isNull());
}

TEST_F(TextControlsTest, LineEditFocusAndEditingKeys) {
    YqLineEdit edit;
    QSignalSpy focusIn(&edit, &YqLineEdit::sigFocusIn);
    QSignalSpy focusOut(&edit, &YqLineEdit::sigFocusOut);
    // Focus events sent straight to the edit emit sigFocusIn and sigFocusOut once each.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&edit, &in);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(focusIn.count(), 1);
    EXPECT_EQ(focusOut.count(), 1);

    // The static helpers look only at presses. Escape cancels; Tab, Backtab, Return and Enter
    // count as a change; A is neither; a release never counts.
    const struct {
        int key;
        bool canceled;
        bool changed;
    } keys[] = {{Qt::Key_Escape, true, false}, {Qt::Key_Tab, false, true},   {Qt::Key_Backtab, false, true},
                {Qt::Key_Return, false, true}, {Qt::Key_Enter, false, true}, {Qt::Key_A, false, false}};
    for (const auto &k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, k.key, Qt::NoModifier);
        EXPECT_EQ(YqLineEdit::LineEditCanceled(&press), k.canceled) << k.key;
        EXPECT_EQ(YqLineEdit::LineEditChanged(&press), k.changed) << k.key;
        EXPECT_FALSE(YqLineEdit::LineEditCanceled(&release));
        EXPECT_FALSE(YqLineEdit::LineEditChanged(&release));
    }
    // Losing focus counts as a change and not as a cancel.
    EXPECT_TRUE(YqLineEdit::LineEditChanged(&out));
    EXPECT_FALSE(YqLineEdit::LineEditCanceled(&out));
}

class TextEditTest : public TextControlsTest {
protected:
    // Every test starts with a 200 x 100 edit, a limit of 5 and the count label shown. The label
    // is found by object name.
    void SetUp() override {
        m_edit.setFixedSize(200, 100);
        m_edit.SetMaxLength(5);
        m_edit.SetTextCountVisible(true);
        m_label = m_edit.findChild<YqLabel *>(QStringLiteral("YqTextEdit_TextCountLabel"));
        ASSERT_NE(m_label, nullptr);
    }

    // Samples the left border at mid-height of the grabbed image against the colour drawn while
    // the edit is at its limit.
    bool RedBorder() {
        const QImage image = m_edit.grab().toImage();
        return yqtest::IsColour(image, 0, image.height() / 2, QColor(0xFF, 0x47, 0x47));
    }

    YqTextEdit m_edit;
    YqLabel *m_label = nullptr;
};

// Pasting 7 characters into an empty edit with a limit of 5 keeps 12345 with the cursor at 5,
// shows 5/5 and turns the border red. One backspace gives 4/5, drops the red border and leaves the
// style sheet empty.
TEST_F(TextEditTest, PasteOverTheLimitKeepsTheFirstCharacters) {
    EXPECT_EQ(m_label->text(), QStringLiteral("0/5"));
    EXPECT_FALSE(RedBorder());

    QApplication::clipboard()->setText(QStringLiteral("1234567"));
    m_edit.paste();
    EXPECT_EQ(m_edit.toPlainText(), QStringLiteral("12345"));
    EXPECT_EQ(m_edit.textCursor().position(), 5);
    EXPECT_EQ(m_label->text(), QStringLiteral("5/5"));
    EXPECT_TRUE(RedBorder());

    QTest::keyClick(&m_edit, Qt::Key_Backspace);
    EXPECT_EQ(m_edit.toPlainText(), QStringLiteral("1234"));
    EXPECT_EQ(m_label->text(), QStringLiteral("4/5"));
    EXPECT_FALSE(RedBorder());
    EXPECT_EQ(m_edit.styleSheet(), QString());

    // A new limit shows a zero count until the next change.
    m_edit.SetMaxLength(200);
    EXPECT_EQ(m_label->text(), QStringLiteral("0/200"));
    QTest::keyClick(&m_edit, Qt::Key_X);
    EXPECT_EQ(m_label->text(), QStringLiteral("5/200"));
}

// With abcd and the cursor at 2, X fills the fifth place while Y would be sixth, so only Y is
// dropped: the text is abXcd and the cursor is at 3.
TEST_F(TextEditTest, TypingOverTheLimitDropsWhatWasJustTyped) {
    m_edit.setPlainText(QStringLiteral("abcd"));
    QTextCursor cursor = m_edit.textCursor();
    cursor.setPosition(2);
    m_edit.setTextCursor(cursor);
    QTest::keyClicks(&m_edit, QStringLiteral("XY"));
    EXPECT_EQ(m_edit.toPlainText(), QStringLiteral("abXcd"));
    EXPECT_EQ(m_edit.textCursor().position(), 3);
    EXPECT_TRUE(RedBorder());
}

TEST_F(TextEditTest, TextSetByTheProgramIsCutAtTheEnd) {
    // Text set by the program keeps its first 5 characters, and the cursor goes to the end.
    m_edit.setPlainText(QStringLiteral("abcdefg"));
    EXPECT_EQ(m_edit.toPlainText(), QStringLiteral("abcde"));
    EXPECT_EQ(m_edit.textCursor().position(), 5);
    EXPECT_EQ(m_label->text(), QStringLiteral("5/5"));
}

// A full edit keeps its text when a character is typed at its start: the
// new one goes, not the last.
TEST_F(TextEditTest, TypingAtTheStartOfAFullEditDropsTheNewCharacter) {
    // At the limit, an X typed at position 0 is dropped; the text and the cursor stay.
    m_edit.setPlainText(QStringLiteral("abcde"));
    QTextCursor cursor = m_edit.textCursor();
    cursor.setPosition(0);
    m_edit.setTextCursor(cursor);
    QTest::keyClick(&m_edit, 'X');
    EXPECT_EQ(m_edit.toPlainText(), QStringLiteral("abcde"));
    EXPECT_EQ(m_edit.textCursor().position(), 0);
}

// The limit counts UTF-16 units, but a cut never parts a surrogate pair: the
// whole character goes, however the text came in.
TEST_F(TextEditTest, CutNeverSplitsASurrogatePair) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600: two UTF-16 units
    enum class How { Typed, Pasted, Set };
    const struct {
        const char *name;
        QString before; // in the edit, cursor at `at`
        int at;
        How how;
        QString input;
        QString expected;
        int cursor;
    } cases[] = {
        {"typed at the end", QStringLiteral("abcd"), 4, How::Typed, smile, QStringLiteral("abcd"), 4},
        {"typed in the middle", QStringLiteral("abcd"), 2, How::Typed, smile, QStringLiteral("abcd"), 2},
        {"pasted", QStringLiteral("ab"), 2, How::Pasted, QStringLiteral("cd") + smile + QStringLiteral("ef"),
         QStringLiteral("abcd"), 4},
        {"set by the program", QString(), 0, How::Set, QStringLiteral("abcd") + smile, QStringLiteral("abcd"), 4},
        {"a pair within the limit stays", QString(), 0, How::Set, QStringLiteral("a") + smile + QStringLiteral("bcd"),
         QStringLiteral("a") + smile + QStringLiteral("bc"), 5},
    };
    for (const auto &c : cases) {
        // Adds the case name to any failure inside the loop.
        SCOPED_TRACE(c.name);
        m_edit.setPlainText(c.before);
        QTextCursor cursor = m_edit.textCursor();
        cursor.setPosition(c.at);
        m_edit.setTextCursor(cursor);
        switch (c.how) {
        case How::Typed: {
            // A single key event carries both UTF-16 units as its text, as typing that one
            // character would.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.input);
            QApplication::sendEvent(&m_edit, &press);
            break;
        }
        case How::Pasted:
            QApplication::clipboard()->setText(c.input);
            m_edit.paste();
            break;
        case How::Set:
            m_edit.setPlainText(c.input);
            break;
        }
        EXPECT_EQ(m_edit.toPlainText(), c.expected);
        EXPECT_EQ(m_edit.textCursor().position(), c.cursor);
        // The counter shows QString::length, so it counts UTF-16 units: 5/5 for the last case.
        EXPECT_EQ(m_label->text(), QString::number(c.expected.length()) + QStringLiteral("/5"));
    }
}

TEST_F(TextEditTest, WithoutLimitNothingIsCounted) {
    // A fresh edit has no limit: the count label stays hidden and empty, and long text is kept
    // whole.
    YqTextEdit edit;
    const auto *label = edit.findChild<YqLabel *>(QStringLiteral("YqTextEdit_TextCountLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisibleTo(&edit));
    edit.setPlainText(kLongText);
    EXPECT_EQ(edit.toPlainText(), kLongText);
    EXPECT_EQ(label->text(), QString());

    // A negative limit other than -1 counts as none too.
    edit.SetMaxLength(-5);
    edit.setPlainText(QStringLiteral("abc"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abc"));
    // No red style is applied when there is no limit.
    EXPECT_EQ(edit.styleSheet(), QString());
}

TEST_F(TextEditTest, ZeroLimitKeepsTheEditEmpty) {
    // With a limit of 0 every typed character is dropped, and the label reads 0/0.
    m_edit.SetMaxLength(0);
    QTest::keyClicks(&m_edit, QStringLiteral("ab"));
    EXPECT_EQ(m_edit.toPlainText(), QString());
    EXPECT_EQ(m_label->text(), QStringLiteral("0/0"));
}

TEST_F(TextControlsTest, IconTextSitsAtTheEndItsIconOrderNames) {
    // Sizes here follow the screen ratio: at 1.5, 200 x 30 becomes 300 x 45 and the icon becomes
    // 24 x 24.
    const double r = ScreenRatio();
    for (const bool iconFirst : {true, false}) {
        YqIconText iconText(iconFirst);
        // The child labels are named after this object name: SpeakerText and SpeakerIcon.
        iconText.SetObjectName(QStringLiteral("Speaker"));
        iconText.SetFixedSize(200, 30);
        iconText.SetIconSize(16, 16);
        iconText.SetText(QStringLiteral("volume"));
        iconText.SetIconProperty(QStringLiteral("on"));
        iconText.show();
        // The widget is shown and exposed before any geometry is read, so the layout has placed
        // its children.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&iconText));

        const auto *text = iconText.findChild<YqLabel *>(QStringLiteral("SpeakerText"));
        const auto *icon = iconText.findChild<YqLabel *>(QStringLiteral("SpeakerIcon"));
        ASSERT_NE(text, nullptr);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(iconText.size(), QSize(int(200 * r), int(30 * r)));
        EXPECT_EQ(icon->size(), QSize(int(16 * r), int(16 * r)));
        EXPECT_EQ(icon->property("state"), QVariant(QStringLiteral("on")));

        // The icon's rectangle is taken from its parent widget mapped into iconText, because the
        // icon label sits inside that container.
        const QRect iconRect(icon->parentWidget()->mapTo(&iconText, QPoint(0, 0)), icon->parentWidget()->size());
        const QRect textRect = text->geometry();
        // In both orders the icon lies left of the text. iconFirst only decides the end: true
        // packs both at the left edge, while false ends the text at the right edge with the icon
        // past the middle.
        EXPECT_LT(iconRect.right(), textRect.left()) << iconFirst;
        if (iconFirst) {
            EXPECT_EQ(iconRect.left(), 0);
            EXPECT_LT(textRect.right(), iconText.width() / 2);
        } else {
            EXPECT_EQ(textRect.right(), iconText.width() - 1);
            EXPECT_GT(iconRect.left(), iconText.width() / 2);
        }
    }
}

} // namespace
