#pragma once

// From Qt input events to the engine's input conventions, which are those of
// Windows: key codes are Windows virtual-key codes, and the lock and
// left/right states come with the event. Under X11 the lock states are read
// from the event's native modifier mask (LockMask, Mod2Mask), left and right
// from its keysym, and AltGr from Mod5Mask (ISO level 3) on a key that types.

#include "YqCefExport.h"

#include <Qt>
#include <QtGlobal>

#include <cstdint>

class QKeyEvent;

namespace yqcef_input {

// The Windows virtual-key code of a Qt::Key; keypad keys (digits and
// operators) get their numeric-pad codes. 0 for keys Windows has no code for.
YQCEF_EXPORT int WindowsKeyCode(int qtKey, bool keypad);

// The engine's event flags of a key event: Shift, Control, Alt and key pad
// from the Qt modifiers, Caps Lock and Num Lock from the native mask, left or
// right for a modifier key, and AltGr in place of Control and Alt when a key
// types text with ISO level 3 held.
YQCEF_EXPORT uint32_t KeyEventFlags(const QKeyEvent &event);

// The engine's event flags of a mouse or wheel event: held buttons and the
// Shift, Control and Alt modifiers only.
YQCEF_EXPORT uint32_t MouseEventFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

} // namespace yqcef_input
