// Qt key and mouse events to the engine's Windows-style key codes and flags.
#include "YqCefInputMapping.h"
#include "cef_browser_types.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <X11/X.h>
#include <X11/keysym.h>
// X.h names event types that Qt uses as enumerators.
#undef KeyPress
#undef KeyRelease

using yqcef_input::KeyEventFlags;
using yqcef_input::MouseEventFlags;
using yqcef_input::WindowsKeyCode;

// Each row pairs a Qt key code and the keypad flag with the expected code. The keypad flag changes
// the result only for digits and operator keys: Key_9 gives 0x39 alone and 0x69 on the keypad.
// Keypad Enter and Home keep the same codes as Return and the main-block Home.
TEST(YqCefInputMapping, KeyCodeTable) {
    const struct {
        int key;
        bool keypad;
        int code;
    } cases[] = {
        {Qt::Key_A, false, 0x41},
        {Qt::Key_Z, false, 0x5A},
        {Qt::Key_0, false, 0x30},
        {Qt::Key_9, false, 0x39},
        {Qt::Key_0, true, 0x60},
        {Qt::Key_9, true, 0x69},
        {Qt::Key_Asterisk, true, 0x6A},
        {Qt::Key_Asterisk, false, 0x38},
        {Qt::Key_Plus, true, 0x6B},
        {Qt::Key_Minus, true, 0x6D},
        {Qt::Key_Minus, false, 0xBD},
        {Qt::Key_Period, true, 0x6E},
        {Qt::Key_Slash, true, 0x6F},
        {Qt::Key_Enter, true, 0x0D},
        {Qt::Key_Home, true, 0x24},
        {Qt::Key_Return, false, 0x0D},
        {Qt::Key_Escape, false, 0x1B},
        {Qt::Key_Backspace, false, 0x08},
        {Qt::Key_Tab, false, 0x09},
        {Qt::Key_Backtab, false, 0x09},
        {Qt::Key_Space, false, 0x20},
        {Qt::Key_Left, false, 0x25},
        {Qt::Key_Up, false, 0x26},
        {Qt::Key_Right, false, 0x27},
        {Qt::Key_Down, false, 0x28},
        {Qt::Key_PageUp, false, 0x21},
        {Qt::Key_PageDown, false, 0x22},
        {Qt::Key_Insert, false, 0x2D},
        {Qt::Key_Delete, false, 0x2E},
        {Qt::Key_Shift, false, 0x10},
        {Qt::Key_Control, false, 0x11},
        {Qt::Key_Alt, false, 0x12},
        {Qt::Key_AltGr, false, 0x12},
        {Qt::Key_Super_L, false, 0x5B},
        {Qt::Key_Super_R, false, 0x5C},
        {Qt::Key_Menu, false, 0x5D},
        {Qt::Key_CapsLock, false, 0x14},
        {Qt::Key_NumLock, false, 0x90},
        {Qt::Key_ScrollLock, false, 0x91},
        {Qt::Key_F1, false, 0x70},
        {Qt::Key_F12, false, 0x7B},
        {Qt::Key_F24, false, 0x87},
        {Qt::Key_Semicolon, false, 0xBA},
        {Qt::Key_Colon, false, 0xBA},
        {Qt::Key_Equal, false, 0xBB},
        {Qt::Key_Comma, false, 0xBC},
        {Qt::Key_Less, false, 0xBC},
        {Qt::Key_Question, false, 0xBF},
        {Qt::Key_QuoteLeft, false, 0xC0},
        {Qt::Key_BraceLeft, false, 0xDB},
        {Qt::Key_Bar, false, 0xDC},
        {Qt::Key_BracketRight, false, 0xDD},
        {Qt::Key_QuoteDbl, false, 0xDE},
        {Qt::Key_Exclam, false, 0x31},
        {Qt::Key_At, false, 0x32},
        {Qt::Key_ParenRight, false, 0x30},
        {Qt::Key_VolumeUp, false, 0xAF},
        {Qt::Key_MediaTogglePlayPause, false, 0xB3},
        {Qt::Key_Zoom, false, 0xFB},
        {Qt::Key_Cancel, false, 0x03},
        {Qt::Key_Adiaeresis, false, 0},
        {Qt::Key_unknown, false, 0},
        {0, false, 0},
    };
    // Shifted symbols expect the code of the key they share. Exclam gives digit 1's 0x31, Colon
    // gives Semicolon's 0xBA, and Less gives Comma's 0xBC. Backtab shares Tab's 0x09 and AltGr
    // shares Alt's 0x12. Adiaeresis, Key_unknown and 0 all expect 0, so a key with no code comes
    // back as 0 instead of failing.
    for (const auto &c : cases) {
        // The key in hex and its keypad flag are streamed so that a failure names the row, not
        // just the two differing codes.
        EXPECT_EQ(WindowsKeyCode(c.key, c.keypad), c.code) << std::hex << c.key << " keypad " << c.keypad;
    }
}

// The expectations show where each flag comes from. The side comes from the keysym, so Shift_L and
// Shift_R differ. Caps lock and num lock come from LockMask and Mod2Mask in the native state. The
// keypad flag comes from KeypadModifier. Super keys get only a side flag, even with MetaModifier
// set.
TEST(YqCefInputMapping, KeyFlagsFromModifiersLocksSidesAndLevelThree) {
    const uint32_t shift = EVENTFLAG_SHIFT_DOWN, ctrl = EVENTFLAG_CONTROL_DOWN, alt = EVENTFLAG_ALT_DOWN;
    const uint32_t left = EVENTFLAG_IS_LEFT, right = EVENTFLAG_IS_RIGHT;
    const struct {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        quint32 state;
        QString text;
        // In the AltGr rows, Mod5Mask in the state plus non-empty text drops Control and Alt and
        // sets EVENTFLAG_ALTGR_DOWN, while Shift stays. With Mod5Mask but empty text, as in the
        // arrow row, Alt is kept and no AltGr flag appears. Text without Mod5Mask, as in the
        // Control row with text 0x01, keeps Control.
        uint32_t flags;
    } cases[] = {
        // Qt adds a modifier key's own modifier to its press (the native
        // state is read before the key goes down), so those rows pass none.
        {"plain a", Qt::Key_A, Qt::NoModifier, XK_a, 0, "a", 0},
        {"left shift", Qt::Key_Shift, Qt::NoModifier, XK_Shift_L, 0, "", shift | left},
        {"right shift", Qt::Key_Shift, Qt::NoModifier, XK_Shift_R, 0, "", shift | right},
        {"right control", Qt::Key_Control, Qt::NoModifier, XK_Control_R, 0, "", ctrl | right},
        {"left alt", Qt::Key_Alt, Qt::NoModifier, XK_Alt_L, 0, "", alt | left},
        {"right alt", Qt::Key_Alt, Qt::NoModifier, XK_Alt_R, 0, "", alt | right},
        {"left super", Qt::Key_Super_L, Qt::MetaModifier, XK_Super_L, 0, "", left},
        {"right super", Qt::Key_Super_R, Qt::MetaModifier, XK_Super_R, 0, "", right},
        {"caps lock", Qt::Key_B, Qt::NoModifier, XK_B, LockMask, "B", EVENTFLAG_CAPS_LOCK_ON},
        {"num lock keypad", Qt::Key_1, Qt::KeypadModifier, XK_KP_1, Mod2Mask, "1",
         EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_IS_KEY_PAD},
        {"both locks", Qt::Key_Left, Qt::NoModifier, XK_Left, LockMask | Mod2Mask, "",
         EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON},
        {"ctrl+alt shortcut", Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, XK_t, ControlMask | Mod1Mask, "",
         ctrl | alt},
        {"altgr typing", Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, XK_at, ControlMask | Mod1Mask | Mod5Mask,
         "@", EVENTFLAG_ALTGR_DOWN},
        {"altgr with shift", Qt::Key_Bar, Qt::ShiftModifier, XK_bar, ShiftMask | Mod5Mask, "|",
         shift | EVENTFLAG_ALTGR_DOWN},
        {"level three without text", Qt::Key_Left, Qt::AltModifier, XK_Left, Mod5Mask, "", alt},
        {"the altgr key itself", Qt::Key_AltGr, Qt::NoModifier, XK_ISO_Level3_Shift, 0, "", right},
        {"ctrl with text, no level three", Qt::Key_A, Qt::ControlModifier, XK_a, ControlMask, "\x01", ctrl},
    };
    for (const auto &c : cases) {
        // The 0 is the native scan code. The keysym and state fill the native virtual key and
        // native modifiers, which are the values the expected side, lock and AltGr flags depend
        // on.
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, 0, c.keysym, c.state, c.text);
        EXPECT_EQ(KeyEventFlags(event), c.flags) << c.what;
    }
}

// Each held button and each of Shift, Control and Alt maps to one flag, and the flags combine by
// OR. The last check also shows that the Back button has no flag of its own.
TEST(YqCefInputMapping, MouseFlagsCarryButtonsAndModifiersOnly) {
    EXPECT_EQ(MouseEventFlags(Qt::NoButton, Qt::NoModifier), 0u);
    EXPECT_EQ(MouseEventFlags(Qt::LeftButton | Qt::RightButton, Qt::NoModifier),
              uint32_t(EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_RIGHT_MOUSE_BUTTON));
    EXPECT_EQ(
        MouseEventFlags(Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier),
        uint32_t(EVENTFLAG_MIDDLE_MOUSE_BUTTON | EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN));
    // Key pad and Meta say nothing for a mouse event.
    EXPECT_EQ(MouseEventFlags(Qt::BackButton, Qt::KeypadModifier | Qt::MetaModifier), 0u);
}
