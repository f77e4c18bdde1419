/*
 * Every field defaults to zero or empty, so a value-initialised struct is a valid "nothing set"
 * state. The C-style cef_*_t structs are aliased to Cef* names, and CefWindowInfo adds two setters
 * over cef_window_info_t that choose between windowed and windowless mode. The bit-flag enums are
 * meant to be combined with OR into plain integer fields, such as the modifiers of key and mouse
 * events.
 */
#pragma once

// Plain types of the browser API: rectangles, ranges, input events, window
// information, pop-up features and the enumerations the handlers receive.

#include "cef_types.h"

#include <cstdint>
#include <limits>

// A native window: an X11 window id on this platform; 0 is none.
using cef_window_handle_t = unsigned long;
using CefWindowHandle = cef_window_handle_t;
// The native event behind a key event; always null here.
using CefEventHandle = void *;

struct CefRect {
    CefRect() = default;
    CefRect(int xIn, int yIn, int widthIn, int heightIn) : x(xIn), y(yIn), width(widthIn), height(heightIn) {}
    void Set(int xIn, int yIn, int widthIn, int heightIn) {
        x = xIn;
        y = yIn;
        width = widthIn;
        height = heightIn;
    }
    // Only the size is checked, not the position: (5, 5, 0, 10) and (0, 0, -3, 4) are both empty.
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const CefRect &other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct CefPoint {
    int x = 0;
    int y = 0;
};

struct CefSize {
    int width = 0;
    int height = 0;
};

// A UTF-16 range; (UINT32_MAX, UINT32_MAX) stands for "no range".
struct CefRange {
    CefRange() = default;
    CefRange(uint32_t fromIn, uint32_t toIn) : from(fromIn), to(toIn) {}
    // Both ends at the largest uint32_t; a range (0, 0) is a valid empty range at the start, not
    // "no range".
    static CefRange InvalidRange() {
        return CefRange(std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint32_t>::max());
    }
    bool operator==(const CefRange &other) const { return from == other.from && to == other.to; }
    uint32_t from = 0;
    uint32_t to = 0;
};

enum cef_composition_underline_style_t { CEF_CUS_SOLID = 0, CEF_CUS_DOT = 1, CEF_CUS_DASH = 2, CEF_CUS_NONE = 3 };

struct cef_composition_underline_t {
    CefRange range;
    cef_color_t color = 0;
    cef_color_t background_color = 0;
    int thick = 0;
    cef_composition_underline_style_t style = CEF_CUS_SOLID;
};
using CefCompositionUnderline = cef_composition_underline_t;

// Each flag is one bit, so several combine with OR: Shift plus Control is 2 | 4 = 6, and testing
// uses AND against the flag.
enum cef_event_flags_t {
    EVENTFLAG_NONE = 0,
    EVENTFLAG_CAPS_LOCK_ON = 1 << 0,
    EVENTFLAG_SHIFT_DOWN = 1 << 1,
    EVENTFLAG_CONTROL_DOWN = 1 << 2,
    EVENTFLAG_ALT_DOWN = 1 << 3,
    EVENTFLAG_LEFT_MOUSE_BUTTON = 1 << 4,
    EVENTFLAG_MIDDLE_MOUSE_BUTTON = 1 << 5,
    EVENTFLAG_RIGHT_MOUSE_BUTTON = 1 << 6,
    EVENTFLAG_COMMAND_DOWN = 1 << 7,
    EVENTFLAG_NUM_LOCK_ON = 1 << 8,
    EVENTFLAG_IS_KEY_PAD = 1 << 9,
    EVENTFLAG_IS_LEFT = 1 << 10,
    EVENTFLAG_IS_RIGHT = 1 << 11,
    EVENTFLAG_ALTGR_DOWN = 1 << 12,
    EVENTFLAG_IS_REPEAT = 1 << 13
};

enum cef_key_event_type_t { KEYEVENT_RAWKEYDOWN = 0, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR };

// modifiers holds cef_event_flags_t bits; character and unmodified_character are single UTF-16
// code units.
struct cef_key_event_t {
    cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
    uint32_t modifiers = 0;
    int windows_key_code = 0;
    int native_key_code = 0;
    int is_system_key = 0;
    char16_t character = 0;
    char16_t unmodified_character = 0;
    int focus_on_editable_field = 0;
};
using CefKeyEvent = cef_key_event_t;

struct cef_mouse_event_t {
    int x = 0;
    int y = 0;
    uint32_t modifiers = 0;
};
using CefMouseEvent = cef_mouse_event_t;

enum cef_mouse_button_type_t { MBT_LEFT = 0, MBT_MIDDLE, MBT_RIGHT };

enum cef_paint_element_type_t { PET_VIEW = 0, PET_POPUP };

enum cef_termination_status_t {
    TS_ABNORMAL_TERMINATION = 0,
    TS_PROCESS_WAS_KILLED = 1,
    TS_PROCESS_CRASHED = 2,
    TS_PROCESS_OOM = 3
};

// Network and load errors (negative; 0 is none).
enum cef_errorcode_t {
    ERR_NONE = 0,
    ERR_FAILED = -2,
    ERR_ABORTED = -3,
    ERR_INVALID_ARGUMENT = -4,
    ERR_FILE_NOT_FOUND = -6,
    ERR_TIMED_OUT = -7,
    ERR_ACCESS_DENIED = -10,
    ERR_CONNECTION_REFUSED = -102,
    ERR_NAME_NOT_RESOLVED = -105,
    ERR_CERT_COMMON_NAME_INVALID = -200,
    ERR_CERT_AUTHORITY_INVALID = -202,
    ERR_INVALID_URL = -300,
    ERR_DISALLOWED_URL_SCHEME = -301,
    ERR_UNKNOWN_URL_SCHEME = -302,
    ERR_INVALID_RESPONSE = -320,
    ERR_EMPTY_RESPONSE = -324
};

// Transition source in the low byte, qualifiers above it.
enum cef_transition_type_t {
    TT_LINK = 0,
    TT_EXPLICIT = 1,
    TT_AUTO_SUBFRAME = 3,
    TT_MANUAL_SUBFRAME = 4,
    TT_FORM_SUBMIT = 7,
    TT_RELOAD = 8,
    // Masking with this recovers the source from a combined value: a reload reached through
    // back/forward is TT_RELOAD | TT_FORWARD_BACK_FLAG = 0x01000008, and 0x01000008 & 0xFF gives
    // 8.
    TT_SOURCE_MASK = 0xFF,
    TT_BLOCKED_FLAG = 0x00800000,
    TT_FORWARD_BACK_FLAG = 0x01000000,
    TT_CHAIN_START_FLAG = 0x10000000,
    TT_CHAIN_END_FLAG = 0x20000000,
    TT_CLIENT_REDIRECT_FLAG = 0x40000000,
    // 0x80000000 is above the largest int, so it is cast; the result is the int with only the top
    // bit set, which is negative.
    TT_SERVER_REDIRECT_FLAG = static_cast<int>(0x80000000u),
};

enum cef_window_open_disposition_t {
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB,
    WOD_SINGLETON_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_POPUP,
    WOD_NEW_WINDOW,
    WOD_SAVE_TO_DISK,
    WOD_OFF_THE_RECORD,
    WOD_IGNORE_ACTION
};

enum cef_return_value_t { RV_CANCEL = 0, RV_CONTINUE, RV_CONTINUE_ASYNC };

enum cef_resource_type_t {
    RT_MAIN_FRAME = 0,
    RT_SUB_FRAME,
    RT_STYLESHEET,
    RT_SCRIPT,
    RT_IMAGE,
    RT_FONT_RESOURCE,
    RT_SUB_RESOURCE,
    RT_OBJECT,
    RT_MEDIA,
    RT_WORKER,
    RT_SHARED_WORKER,
    RT_PREFETCH,
    RT_FAVICON,
    RT_XHR
};

enum cef_context_menu_type_flags_t {
    CM_TYPEFLAG_NONE = 0,
    CM_TYPEFLAG_PAGE = 1 << 0,
    CM_TYPEFLAG_FRAME = 1 << 1,
    CM_TYPEFLAG_LINK = 1 << 2,
    CM_TYPEFLAG_MEDIA = 1 << 3,
    CM_TYPEFLAG_SELECTION = 1 << 4,
    CM_TYPEFLAG_EDITABLE = 1 << 5
};

// Command ids of the engine's own menu items.
enum cef_menu_id_t {
    // Items added by the application take ids from MENU_ID_USER_FIRST to MENU_ID_USER_LAST, apart
    // from the engine's ids listed above.
    MENU_ID_BACK = 100,
    MENU_ID_FORWARD = 101,
    MENU_ID_RELOAD = 102,
    MENU_ID_RELOAD_NOCACHE = 103,
    MENU_ID_STOPLOAD = 104,
    MENU_ID_UNDO = 110,
    MENU_ID_REDO = 111,
    MENU_ID_CUT = 112,
    MENU_ID_COPY = 113,
    MENU_ID_PASTE = 114,
    MENU_ID_DELETE = 115,
    MENU_ID_SELECT_ALL = 116,
    MENU_ID_PRINT = 131,
    MENU_ID_VIEW_SOURCE = 132,
    MENU_ID_USER_FIRST = 26500,
    MENU_ID_USER_LAST = 28500
};

enum cef_jsdialog_type_t { JSDIALOGTYPE_ALERT = 0, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT };

enum cef_file_dialog_mode_t {
    FILE_DIALOG_OPEN = 0,
    FILE_DIALOG_OPEN_MULTIPLE,
    FILE_DIALOG_OPEN_FOLDER,
    FILE_DIALOG_SAVE
};

using cef_drag_operations_mask_t = uint32_t;

// Each value has a companion *Set field; a value counts only when its flag is nonzero, because 0
// is also a valid coordinate or size.
struct cef_popup_features_t {
    int x = 0;
    int xSet = 0;
    int y = 0;
    int ySet = 0;
    int width = 0;
    int widthSet = 0;
    int height = 0;
    int heightSet = 0;
    int isPopup = 0;
};
using CefPopupFeatures = cef_popup_features_t;

// How a browser is shown. Windowed: a child window of parent_window with
// bounds (style and ex_style are kept for the caller and not read here).
// Windowless: no window; pixels go to CefRenderHandler::OnPaint.
struct cef_window_info_t {
    unsigned int ex_style = 0;
    CefString window_name;
    unsigned int style = 0;
    CefRect bounds;
    cef_window_handle_t parent_window = 0;
    void *menu = nullptr;
    // Nonzero selects windowless mode; SetAsChild and SetAsWindowless below keep this flag in step
    // with the mode they set.
    int windowless_rendering_enabled = 0;
    int shared_texture_enabled = 0;
    int external_begin_frame_enabled = 0;
    // The browser's own window, set by the engine once created.
    cef_window_handle_t window = 0;
};

class CefWindowInfo : public cef_window_info_t {
public:
    // Clears the windowless flag, so an info reused after SetAsWindowless goes back to windowed
    // mode.
    void SetAsChild(cef_window_handle_t parent, const CefRect &windowBounds) {
        parent_window = parent;
        bounds = windowBounds;
        windowless_rendering_enabled = 0;
    }
    // Leaves bounds as they were; a windowless browser takes its size from
    // CefRenderHandler::GetViewRect, asked again after WasResized.
    void SetAsWindowless(cef_window_handle_t parent) {
        parent_window = parent;
        windowless_rendering_enabled = 1;
    }
};
