/*
 * Translates Qt keyboard and mouse input into the engine's Windows-style virtual-key codes and
 * event flag bits. WindowsKeyCode tries the numeric-pad codes first when the key is marked as on
 * the pad. It then passes letters and digits through unchanged, and otherwise binary-searches a
 * table sorted by Qt key value, giving 0 for keys not found. KeyEventFlags builds on the Qt
 * modifiers and adds bits read from the X11 native modifier mask and keysym. MouseEventFlags adds
 * held buttons to the same modifier bits, and none of the functions keep state.
 */
#include "YqCefInputMapping.h"

#include "cef_browser_types.h"

#include <QKeyEvent>

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <iterator>

namespace yqcef_input {
namespace {

struct KeyCode {
    int qtKey;
    int windowsKey;
};

// Keys whose Windows code differs from the Qt::Key value (letters A to Z and
// digits 0 to 9 share theirs). Punctuation follows the US layout, which is
// where Windows puts its OEM codes; shifted symbols share their key's code.
constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_Space, 0x20},        {Qt::Key_Exclam, 0x31},
    {Qt::Key_QuoteDbl, 0xDE},     {Qt::Key_NumberSign, 0x33},
    {Qt::Key_Dollar, 0x34},       {Qt::Key_Percent, 0x35},
    {Qt::Key_Ampersand, 0x37},    {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_ParenLeft, 0x39},    {Qt::Key_ParenRight, 0x30},
    {Qt::Key_Asterisk, 0x38},     {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},        {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},       {Qt::Key_Slash, 0xBF},
    {Qt::Key_Colon, 0xBA},        {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Less, 0xBC},         {Qt::Key_Equal, 0xBB},
    {Qt::Key_Greater, 0xBE},      {Qt::Key_Question, 0xBF},
    {Qt::Key_At, 0x32},           {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},    {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_AsciiCircum, 0x36},  {Qt::Key_Underscore, 0xBD},
    {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Bar, 0xDC},          {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_AsciiTilde, 0xC0},   {Qt::Key_Escape, 0x1B},
    {Qt::Key_Tab, 0x09},          {Qt::Key_Backtab, 0x09},
    {Qt::Key_Backspace, 0x08},    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},        {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},       {Qt::Key_Pause, 0x13},
    {Qt::Key_Print, 0x2C},        {Qt::Key_SysReq, 0x2C},
    {Qt::Key_Clear, 0x0C},        {Qt::Key_Home, 0x24},
    {Qt::Key_End, 0x23},          {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},           {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},         {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},     {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},      {Qt::Key_Meta, 0x5B},
    {Qt::Key_Alt, 0x12},          {Qt::Key_CapsLock, 0x14},
    {Qt::Key_NumLock, 0x90},      {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_F1, 0x70},           {Qt::Key_F2, 0x71},
    {Qt::Key_F3, 0x72},           {Qt::Key_F4, 0x73},
    {Qt::Key_F5, 0x74},           {Qt::Key_F6, 0x75},
    {Qt::Key_F7, 0x76},           {Qt::Key_F8, 0x77},
    {Qt::Key_F9, 0x78},           {Qt::Key_F10, 0x79},
    {Qt::Key_F11, 0x7A},          {Qt::Key_F12, 0x7B},
    {Qt::Key_F13, 0x7C},          {Qt::Key_F14, 0x7D},
    {Qt::Key_F15, 0x7E},          {Qt::Key_F16, 0x7F},
    {Qt::Key_F17, 0x80},          {Qt::Key_F18, 0x81},
    {Qt::Key_F19, 0x82},          {Qt::Key_F20, 0x83},
    {Qt::Key_F21, 0x84},          {Qt::Key_F22, 0x85},
    {Qt::Key_F23, 0x86},          {Qt::Key_F24, 0x87},
    {Qt::Key_Super_L, 0x5B},      {Qt::Key_Super_R, 0x5C},
    {Qt::Key_Menu, 0x5D},         {Qt::Key_Help, 0x2F},
    {Qt::Key_Back, 0xA6},         {Qt::Key_Forward, 0xA7},
    {Qt::Key_Stop, 0xA9},         {Qt::Key_Refresh, 0xA8},
    {Qt::Key_VolumeDown, 0xAE},   {Qt::Key_VolumeMute, 0xAD},
    {Qt::Key_VolumeUp, 0xAF},     {Qt::Key_MediaPlay, 0xB3},
    {Qt::Key_MediaStop, 0xB2},    {Qt::Key_MediaPrevious, 0xB1},
    {Qt::Key_MediaNext, 0xB0},    {Qt::Key_MediaTogglePlayPause, 0xB3},
    {Qt::Key_HomePage, 0xAC},     {Qt::Key_Favorites, 0xAB},
    {Qt::Key_Search, 0xAA},       {Qt::Key_LaunchMail, 0xB4},
    {Qt::Key_LaunchMedia, 0xB5},  {Qt::Key_Launch0, 0xB6},
    {Qt::Key_Launch1, 0xB7},      {Qt::Key_AltGr, 0x12},
    {Qt::Key_Kanji, 0x19},        {Qt::Key_Muhenkan, 0x1D},
    {Qt::Key_Henkan, 0x1C},       {Qt::Key_Kana_Lock, 0x15},
    {Qt::Key_Kana_Shift, 0x15},   {Qt::Key_Hangul, 0x15},
    {Qt::Key_Hangul_Hanja, 0x19}, {Qt::Key_Select, 0x29},
    {Qt::Key_Cancel, 0x03},       {Qt::Key_Printer, 0x2A},
    {Qt::Key_Execute, 0x2B},      {Qt::Key_Sleep, 0x5F},
    {Qt::Key_Play, 0xFA},         {Qt::Key_Zoom, 0xFB},
};

// Runs at compile time and requires each qtKey to be strictly greater than the one before. That
// means the table has no duplicate keys and std::lower_bound in WindowsKeyCode lands on the only
// match, so a row added out of order fails the build at the static_assert.
constexpr bool SortedByQtKey() {
    for (size_t i = 1; i < std::size(kKeyCodes); ++i) {
        if (kKeyCodes[i - 1].qtKey >= kKeyCodes[i].qtKey) {
            return false;
        }
    }
    return true;
}
static_assert(SortedByQtKey(), "the key table is searched by halves");

// Gives 0 for "no pad code", which makes WindowsKeyCode fall back to the ordinary lookup. For
// example, Qt::Key_7 is 0x37, so it yields 0x60 + 7 = 0x67.
int KeypadKeyCode(int qtKey) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        return 0x60 + (qtKey - Qt::Key_0); // VK_NUMPAD0..9
    }
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return 0x6A; // VK_MULTIPLY
    case Qt::Key_Plus:
        return 0x6B; // VK_ADD
    case Qt::Key_Minus:
        return 0x6D; // VK_SUBTRACT
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return 0x6E; // VK_DECIMAL (the key pad's separator key)
    case Qt::Key_Slash:
        return 0x6F; // VK_DIVIDE
    default:
        return 0; // navigation keys of the pad keep their own codes
    }
}

// Only Shift, Control and Alt become flags here; Meta and the keypad bit of the Qt set are left to
// the callers.
uint32_t ModifierFlags(Qt::KeyboardModifiers modifiers) {
    uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier) {
        flags |= EVENTFLAG_SHIFT_DOWN;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= EVENTFLAG_CONTROL_DOWN;
    }
    if (modifiers & Qt::AltModifier) {
        flags |= EVENTFLAG_ALT_DOWN;
    }
    return flags;
}

// Which side a modifier key sits on, from its keysym.
uint32_t SideFlag(quint32 keysym) {
    // Keysyms that are not modifier keys fall to the default and add no side bit, so ordinary keys
    // carry neither left nor right.
    switch (keysym) {
    case XK_Shift_L:
    case XK_Control_L:
    case XK_Alt_L:
    case XK_Meta_L:
    case XK_Super_L:
        return EVENTFLAG_IS_LEFT;
    case XK_Shift_R:
    case XK_Control_R:
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_Super_R:
    case XK_ISO_Level3_Shift: // the AltGr key sits where the right Alt is
        return EVENTFLAG_IS_RIGHT;
    default:
        return 0;
    }
}

} // namespace

int WindowsKeyCode(int qtKey, bool keypad) {
    if (keypad) {
        if (const int code = KeypadKeyCode(qtKey); code != 0) {
            return code;
        }
    }
    // Qt's values for A to Z and 0 to 9 are the ASCII codes 0x41..0x5A and 0x30..0x39, which are
    // also the Windows codes. For example, Key_Q (0x51) returns 0x51.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
        return qtKey;
    }
    const auto *end = std::end(kKeyCodes);
    // lower_bound finds the first row whose qtKey is not less than the wanted key. The equality
    // test rejects that neighbouring row when the key is absent, so an unknown key gives 0. For
    // example, Key_Escape (0x01000000) finds its row and gives 0x1B.
    const auto *it =
        std::lower_bound(std::begin(kKeyCodes), end, qtKey, [](const KeyCode &k, int key) { return k.qtKey < key; });
    return it != end && it->qtKey == qtKey ? it->windowsKey : 0;
}

uint32_t KeyEventFlags(const QKeyEvent &event) {
    // The Qt modifier bits come first so that the AltGr step at the end can clear the Control and
    // Alt bits set here.
    uint32_t flags = ModifierFlags(event.modifiers());
    if (event.modifiers() & Qt::KeypadModifier) {
        flags |= EVENTFLAG_IS_KEY_PAD;
    }
    const quint32 state = event.nativeModifiers();
    if (state & Mod2Mask) {
        flags |= EVENTFLAG_NUM_LOCK_ON;
    }
    if (state & LockMask) {
        flags |= EVENTFLAG_CAPS_LOCK_ON;
    }
    // Under X11 the native virtual key is the keysym, which is what SideFlag switches on.
    flags |= SideFlag(event.nativeVirtualKey());
    // Level 3 held on a key that types: the character needed AltGr, which X
    // may also report as Control and Alt; the page must not see a shortcut.
    if (!event.text().isEmpty() && (state & Mod5Mask)) {
        // Both bits are combined before complementing, so only Control and Alt are cleared and all
        // other bits stay. For example, Shift|Control|Alt becomes Shift|AltGr.
        flags &= ~static_cast<uint32_t>(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
        flags |= EVENTFLAG_ALTGR_DOWN;
    }
    return flags;
}

// Lock, key pad and side bits are never set for mouse input. Buttons other than left, middle and
// right add nothing.
uint32_t MouseEventFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uint32_t flags = ModifierFlags(modifiers);
    if (buttons & Qt::LeftButton) {
        flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
    }
    if (buttons & Qt::RightButton) {
        flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
    }
    return flags;
}

} // namespace yqcef_input
