// Off-screen input forwarding, read back from the engine's record of the
// calls the browser's host received.
#include "BrowserTestSupport.h"
#include "YqCef.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <X11/X.h>
#include <X11/keysym.h>
// X.h names event types that Qt uses as enumerators.
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut

#include <functional>
#include <memory>

namespace {

using cef_test::EngineRun;
using cef_test::RecordingDelegate;
using cef_test::SpinUntil;

constexpr uint32_t kShift = EVENTFLAG_SHIFT_DOWN;
constexpr uint32_t kControl = EVENTFLAG_CONTROL_DOWN;
constexpr uint32_t kAlt = EVENTFLAG_ALT_DOWN;

// One key event as recorded: type, code, modifiers, system key, character,
// character without modifiers.
struct Key {
    // KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYUP or KEYEVENT_CHAR. A press with text is expected as a
    // RAWKEYDOWN followed by a CHAR.
    cef_key_event_type_t type;
    // Holds the Windows key code in down and up rows. In CHAR rows the table puts the character
    // itself here instead, such as 'a', or 3 for Control+C.
    int code;
    uint32_t modifiers;
    // Expected to be 1 only in the row where Alt is held with no third level in the state.
    int systemKey;
    char16_t character;
    // In every CHAR row this equals the row's Qt key value (Key_A is 0x41, Key_At is 0x40, Key_1
    // is 0x31), not the key-down's Windows code, which differs for @ (0x32) and keypad 1 (0x61).
    // It is 0 in down and up rows.
    char16_t unmodified;
};

// Flattens a recorded call into one string so that whole call lists compare with one EXPECT_EQ and
// a mismatch prints readable text. Only SendKeyEvent calls get their fields appended; any other
// call is reduced to its name.
std::string Describe(const BrowserEngineInput &call) {
    std::string text = call.call;
    if (call.call == "SendKeyEvent") {
        text += " type " + std::to_string(call.key.type) + " code " + std::to_string(call.key.windows_key_code) +
                " mods " + std::to_string(call.key.modifiers) + " sys " + std::to_string(call.key.is_system_key) +
                " char " + std::to_string(int(call.key.character)) + " unmod " +
                std::to_string(int(call.key.unmodified_character)) + " native " +
                std::to_string(call.key.native_key_code) + " editable " +
                std::to_string(call.key.focus_on_editable_field);
    }
    return text;
}

// Builds the expected string through the same Describe as the recorded calls. native_key_code and
// focus_on_editable_field are never set here, so a recorded call matches only if those two fields
// hold what a freshly made BrowserEngineInput holds.
std::string Describe(const Key &key) {
    BrowserEngineInput call;
    call.call = "SendKeyEvent";
    call.key.type = key.type;
    call.key.windows_key_code = key.code;
    call.key.modifiers = key.modifiers;
    call.key.is_system_key = key.systemKey;
    call.key.character = key.character;
    call.key.unmodified_character = key.unmodified;
    return Describe(call);
}

class YqCefInput : public ::testing::Test {
protected:
    // EngineRun must have started the engine first. Off-screen rendering is turned on because
    // these tests read input forwarded to the browser host, which the engine records per browser
    // id.
    void SetUp() override {
        ASSERT_TRUE(m_engine.started());
        auto setting = std::make_unique<YqCefSetting>();
        setting->SetIfOffScreenRendering(true);
        ASSERT_TRUE(m_cef.CreateBrowser(&m_host, &m_delegate, m_engine.Page("input.html", "<body></body>"),
                                        std::move(setting)));
        // Before the engine has made the browser, input goes nowhere.
        QKeyEvent early(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0, XK_a, 0, "a");
        // This press is sent right after CreateBrowser returns, before the delegate has seen a
        // browser. The loop below checks that it never reached the record as a SendKeyEvent, so it
        // was not forwarded once the browser appeared.
        m_cef.SendKeyPressEvent(&early);
        // The browser id is known only once the delegate has seen a browser, and every later
        // record lookup is keyed by it.
        ASSERT_TRUE(SpinUntil([&] { return !m_delegate.browsers.empty(); }));
        m_browserId = m_delegate.browsers.front()->GetIdentifier();
        for (const BrowserEngineInput &call : BrowserEngineControl::InputRecord(m_browserId)) {
            EXPECT_NE(call.call, "SendKeyEvent") << "sent before the browser existed";
        }
        // Clearing here leaves each test's record free of anything logged while the browser was
        // created.
        BrowserEngineControl::ClearInputRecord(m_browserId);
    }
    void TearDown() override {
        // Waiting for OnBeforeClose lets the close finish before the engine run and the other
        // members are destroyed.
        m_cef.CloseBrowser();
        SpinUntil([&] { return m_delegate.Saw("OnBeforeClose"); });
    }

    // The calls one action made.
    std::vector<BrowserEngineInput> Calls(const std::function<void()> &action) {
        // Clearing first makes the returned list hold only the calls made by action, in the order
        // they were made.
        BrowserEngineControl::ClearInputRecord(m_browserId);
        action();
        return BrowserEngineControl::InputRecord(m_browserId);
    }

    // Members are destroyed in reverse order, so m_cef goes before the delegate and host widget it
    // was given, and the engine run outlives all of them.
    EngineRun m_engine;
    QWidget m_host;
    RecordingDelegate m_delegate;
    YqCef m_cef;
    int m_browserId = 0;
};

} // namespace

// Each row sends one Qt key event and compares the full list of recorded key calls. A press with
// non-empty text gives RAWKEYDOWN then CHAR, while a press without text, such as the arrow, gives
// only RAWKEYDOWN. A release gives one KEYUP with no character, whatever its text. Lock flags from
// the X state appear on both down and up events.
TEST_F(YqCefInput, KeyTable) {
    const struct {
        const char *what;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        quint32 state;
        QString text;
        std::vector<Key> sent;
    } cases[] = {
        {"letter a",
         QEvent::KeyPress,
         Qt::Key_A,
         Qt::NoModifier,
         XK_a,
         0,
         "a",
         {{KEYEVENT_RAWKEYDOWN, 0x41, 0, 0, 0, 0}, {KEYEVENT_CHAR, 'a', 0, 0, u'a', 0x41}}},
        {"letter a up",
         QEvent::KeyRelease,
         Qt::Key_A,
         Qt::NoModifier,
         XK_a,
         0,
         "a",
         {{KEYEVENT_KEYUP, 0x41, 0, 0, 0, 0}}},
        {"arrow",
         QEvent::KeyPress,
         Qt::Key_Left,
         Qt::NoModifier,
         XK_Left,
         0,
         "",
         {{KEYEVENT_RAWKEYDOWN, 0x25, 0, 0, 0, 0}}},
        {"left shift",
         QEvent::KeyPress,
         Qt::Key_Shift,
         Qt::NoModifier,
         XK_Shift_L,
         0,
         "",
         {{KEYEVENT_RAWKEYDOWN, 0x10, kShift | EVENTFLAG_IS_LEFT, 0, 0, 0}}},
        {"right control",
         QEvent::KeyPress,
         Qt::Key_Control,
         Qt::NoModifier,
         XK_Control_R,
         0,
         "",
         {{KEYEVENT_RAWKEYDOWN, 0x11, kControl | EVENTFLAG_IS_RIGHT, 0, 0, 0}}},
        {"caps lock on",
         QEvent::KeyPress,
         Qt::Key_B,
         Qt::NoModifier,
         XK_B,
         LockMask,
         "B",
         {{KEYEVENT_RAWKEYDOWN, 0x42, EVENTFLAG_CAPS_LOCK_ON, 0, 0, 0},
          {KEYEVENT_CHAR, 'B', EVENTFLAG_CAPS_LOCK_ON, 0, u'B', 0x42}}},
        {"caps lock on, key up",
         QEvent::KeyRelease,
         Qt::Key_B,
         Qt::NoModifier,
         XK_B,
         LockMask,
         "B",
         {{KEYEVENT_KEYUP, 0x42, EVENTFLAG_CAPS_LOCK_ON, 0, 0, 0}}},
        {"alt held",
         QEvent::KeyPress,
         Qt::Key_F,
         Qt::AltModifier,
         XK_f,
         Mod1Mask,
         "f",
         {{KEYEVENT_RAWKEYDOWN, 0x46, kAlt, 1, 0, 0}, {KEYEVENT_CHAR, 'f', kAlt, 1, u'f', 0x46}}},
        {"altgr types @",
         QEvent::KeyPress,
         Qt::Key_At,
         Qt::ControlModifier | Qt::AltModifier,
         XK_at,
         ControlMask | Mod1Mask | Mod5Mask,
         "@",
         {{KEYEVENT_RAWKEYDOWN, 0x32, EVENTFLAG_ALTGR_DOWN, 0, 0, 0},
          {KEYEVENT_CHAR, '@', EVENTFLAG_ALTGR_DOWN, 0, u'@', 0x40}}},
        {"key pad 1 with num lock",
         QEvent::KeyPress,
         Qt::Key_1,
         Qt::KeypadModifier,
         XK_KP_1,
         Mod2Mask,
         "1",
         {{KEYEVENT_RAWKEYDOWN, 0x61, EVENTFLAG_IS_KEY_PAD | EVENTFLAG_NUM_LOCK_ON, 0, 0, 0},
          {KEYEVENT_CHAR, '1', EVENTFLAG_IS_KEY_PAD | EVENTFLAG_NUM_LOCK_ON, 0, u'1', 0x31}}},
        {"control+c",
         QEvent::KeyPress,
         Qt::Key_C,
         Qt::ControlModifier,
         XK_c,
         ControlMask,
         "\x03",
         {{KEYEVENT_RAWKEYDOWN, 0x43, kControl, 0, 0, 0}, {KEYEVENT_CHAR, 3, kControl, 0, 3, 0x43}}},
    };
    // The row's type picks SendKeyReleaseEvent or SendKeyPressEvent, so a KeyRelease row never
    // goes through the press path.
    for (const auto &c : cases) {
        QKeyEvent event(c.type, c.key, c.modifiers, 0, c.keysym, c.state, c.text);
        const auto calls = Calls([&] {
            if (c.type == QEvent::KeyRelease) {
                m_cef.SendKeyReleaseEvent(&event);
            } else {
                m_cef.SendKeyPressEvent(&event);
            }
        });
        // Both sides become strings so that one comparison checks count, order and every field at
        // once.
        std::vector<std::string> got, want;
        for (const BrowserEngineInput &call : calls) {
            got.push_back(Describe(call));
        }
        for (const Key &key : c.sent) {
            want.push_back(Describe(key));
        }
        EXPECT_EQ(got, want) << c.what;
    }
}

// Qt reports a double click as press, release, MouseButtonDblClick, release. The click count
// follows the event type: 1 for the plain press, 2 for the DblClick, and 1 for each release.
// Modifiers come from the buttons still held, so both releases, built with no button held, carry
// 0.
TEST_F(YqCefInput, DoubleClickAsQtReportsIt) {
    const QPoint at(10, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    const auto calls = Calls([&] {
        m_cef.SendMousePressEvent(&press);
        m_cef.SendMouseReleaseEvent(&release);
        m_cef.SendMousePressEvent(&doubleClick);
        m_cef.SendMouseReleaseEvent(&release);
    });
    ASSERT_EQ(calls.size(), 4u);
    const struct {
        bool up;
        int count;
        uint32_t modifiers;
    } want[] = {
        {false, 1, EVENTFLAG_LEFT_MOUSE_BUTTON}, {true, 1, 0}, {false, 2, EVENTFLAG_LEFT_MOUSE_BUTTON}, {true, 1, 0}};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].call, "SendMouseClickEvent");
        EXPECT_EQ(calls[i].buttonType, MBT_LEFT);
        EXPECT_EQ(calls[i].mouseUp, want[i].up) << i;
        EXPECT_EQ(calls[i].clickCount, want[i].count) << i;
        EXPECT_EQ(calls[i].mouse.modifiers, want[i].modifiers) << i;
        EXPECT_EQ(calls[i].mouse.x, 10);
        EXPECT_EQ(calls[i].mouse.y, 20);
    }
}

// Six calls are made but only four are recorded, because the NonClientAreaMouseButtonPress and the
// null pointer produce nothing. The middle release still reports the left button, since held
// buttons supply the flags rather than the released one. The Back button is sent as a left click.
// The move drops Meta but keeps Control and both held buttons.
TEST_F(YqCefInput, MouseButtonsMovesAndOtherTypes) {
    QMouseEvent right(QEvent::MouseButtonPress, QPoint(3, 4), Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
    QMouseEvent middle(QEvent::MouseButtonRelease, QPoint(5, 6), Qt::MiddleButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent back(QEvent::MouseButtonPress, QPoint(1, 1), Qt::BackButton, Qt::BackButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPoint(7, 8), Qt::NoButton, Qt::LeftButton | Qt::MiddleButton,
                     Qt::ControlModifier | Qt::MetaModifier);
    QMouseEvent other(QEvent::NonClientAreaMouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const auto calls = Calls([&] {
        m_cef.SendMousePressEvent(&right);
        m_cef.SendMouseReleaseEvent(&middle);
        m_cef.SendMousePressEvent(&back);
        m_cef.SendMouseMoveEvent(&move);
        m_cef.SendMousePressEvent(&other);
        m_cef.SendMousePressEvent(nullptr);
    });
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].buttonType, MBT_RIGHT);
    EXPECT_EQ(calls[0].mouse.modifiers, uint32_t(EVENTFLAG_RIGHT_MOUSE_BUTTON | kShift));
    EXPECT_EQ(calls[1].buttonType, MBT_MIDDLE);
    EXPECT_TRUE(calls[1].mouseUp);
    EXPECT_EQ(calls[1].mouse.modifiers, uint32_t(EVENTFLAG_LEFT_MOUSE_BUTTON));
    EXPECT_EQ(calls[2].buttonType, MBT_LEFT); // any other button
    EXPECT_EQ(calls[3].call, "SendMouseMoveEvent");
    EXPECT_FALSE(calls[3].mouseLeave);
    EXPECT_EQ(calls[3].mouse.x, 7);
    EXPECT_EQ(calls[3].mouse.modifiers,
              uint32_t(EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_MIDDLE_MOUSE_BUTTON | kControl));
}

// Positions are cut toward zero rather than rounded: 10.7 and 20.9 become 10 and 20. The first
// wheel's angle delta of (0, -120) passes through unchanged. The second wheel has angle delta (30,
// 240) with Shift and the right button held. It is recorded with both deltas 0, while its flags
// still carry the right button and Shift. The null event sends nothing.
TEST_F(YqCefInput, WheelDeltasAndShift) {
    QWheelEvent down(QPointF(10.7, 20.9), QPointF(110.7, 120.9), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QWheelEvent shifted(QPointF(-1.5, 2.5), QPointF(), QPoint(), QPoint(30, 240), Qt::RightButton, Qt::ShiftModifier,
                        Qt::NoScrollPhase, false);
    const auto calls = Calls([&] {
        m_cef.SendMouseWheelEvent(&down);
        m_cef.SendMouseWheelEvent(&shifted);
        m_cef.SendMouseWheelEvent(nullptr);
    });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, "SendMouseWheelEvent");
    EXPECT_EQ(calls[0].mouse.x, 10);
    EXPECT_EQ(calls[0].mouse.y, 20);
    EXPECT_EQ(calls[0].deltaX, 0);
    EXPECT_EQ(calls[0].deltaY, -120);
    EXPECT_EQ(calls[1].mouse.x, -1); // toward zero
    EXPECT_EQ(calls[1].mouse.modifiers, uint32_t(EVENTFLAG_RIGHT_MOUSE_BUTTON | kShift));
    EXPECT_EQ(calls[1].deltaX, 0);
    EXPECT_EQ(calls[1].deltaY, 0);
}

// An event with both a preedit and a commit string produces only ImeCommitText, carrying the
// commit string and no composition. A preedit alone produces ImeSetComposition, and an event with
// neither produces ImeCancelComposition. The null pointer adds nothing, so three calls are
// expected.
TEST_F(YqCefInput, InputMethodCommitCompositionAndCancel) {
    QInputMethodEvent both(QStringLiteral("pin"), {});
    both.setCommitString(QStringLiteral("拼音"));
    const QList<QInputMethodEvent::Attribute> cursors{{QInputMethodEvent::Cursor, 1, 1, QVariant()},
                                                      {QInputMethodEvent::TextFormat, 0, 2, QVariant()},
                                                      {QInputMethodEvent::Cursor, 2, 1, QVariant()}};
    // "ni😀" is four UTF-16 units because the emoji is a surrogate pair. The single expected
    // underline spans all four units, not the 0-to-2 range of the TextFormat attribute. The
    // selection is an empty range at position 2.
    QInputMethodEvent composing(QStringLiteral("ni😀"), cursors);
    QInputMethodEvent empty;
    const auto calls = Calls([&] {
        m_cef.SendImeEvent(&both);
        m_cef.SendImeEvent(&composing);
        m_cef.SendImeEvent(&empty);
        m_cef.SendImeEvent(nullptr);
    });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].call, "ImeCommitText");
    EXPECT_EQ(calls[0].text, "拼音");
    EXPECT_EQ(calls[0].replacementRange, CefRange::InvalidRange());
    EXPECT_EQ(calls[0].relativeCursorPos, 0);
    EXPECT_EQ(calls[1].call, "ImeSetComposition");
    EXPECT_EQ(calls[1].text, "ni😀");
    ASSERT_EQ(calls[1].underlines.size(), 1u);
    EXPECT_EQ(calls[1].underlines[0].range, CefRange(0, 4)); // UTF-16 units
    EXPECT_EQ(calls[1].underlines[0].color, 0u);
    EXPECT_EQ(calls[1].underlines[0].background_color, 0u);
    EXPECT_EQ(calls[1].underlines[0].thick, 0);
    EXPECT_EQ(calls[1].underlines[0].style, CEF_CUS_SOLID);
    EXPECT_EQ(calls[1].replacementRange, CefRange::InvalidRange());
    EXPECT_EQ(calls[1].selectionRange, CefRange(2, 2)); // the last cursor wins
    EXPECT_EQ(calls[2].call, "ImeCancelComposition");
}

// The third call passes a FocusOut event to the focus-in method and is recorded with flag false.
// The null event adds nothing, so three SetFocus calls are expected.
TEST_F(YqCefInput, FocusFollowsTheEventType) {
    QFocusEvent in(QEvent::FocusIn);
    QFocusEvent out(QEvent::FocusOut);
    const auto calls = Calls([&] {
        m_cef.SendFocusInEvent(&in);
        m_cef.SendFocusOutEvent(&out);
        m_cef.SendFocusInEvent(&out); // the type decides, not the operation
        m_cef.SendFocusOutEvent(nullptr);
    });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].call, "SetFocus");
    EXPECT_TRUE(calls[0].flag);
    EXPECT_FALSE(calls[1].flag);
    EXPECT_FALSE(calls[2].flag);
}

// The zoom value is forwarded as given: one call with 1.5, not rounded.
TEST_F(YqCefInput, ZoomGoesToTheEngine) {
    const auto calls = Calls([&] { m_cef.SetZoomLevel(1.5); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].call, "SetZoomLevel");
    EXPECT_DOUBLE_EQ(calls[0].zoomLevel, 1.5);
}

// No browser is ever created, so each Send method has nothing to forward to, and the test passes
// as long as none of them crashes. The same mouse event serves press, move and release, and the
// FocusIn event also serves focus-out.
TEST(YqCefInputWithoutBrowser, SendsNothingAndSurvives) {
    cef_test::WidgetApp();
    YqCef cef;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 0, XK_a, 0, "a");
    QMouseEvent mouse(QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QWheelEvent wheel(QPointF(), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QInputMethodEvent ime;
    QFocusEvent focus(QEvent::FocusIn);
    cef.SendKeyPressEvent(&key);
    cef.SendKeyReleaseEvent(&key);
    cef.SendMousePressEvent(&mouse);
    cef.SendMouseMoveEvent(&mouse);
    cef.SendMouseReleaseEvent(&mouse);
    cef.SendMouseWheelEvent(&wheel);
    cef.SendImeEvent(&ime);
    cef.SendFocusInEvent(&focus);
    cef.SendFocusOutEvent(&focus);
    SUCCEED();
}
