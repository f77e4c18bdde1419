/*
 * Defines the engine's plain value types, so that settings, log levels, value kinds and cookies
 * share one set of numbers. Each enumeration puts its neutral choice at 0 where it has one: the
 * state and value-type enumerations, log severity and cookie same-site. In the settings and
 * browser-settings structures, each cef_state_t field therefore starts at STATE_DEFAULT.
 */
#pragma once

// Plain types of the engine: settings structures (zero when value
// initialised, text fields empty), enumerations and the cookie record.

#include "cef_string.h"

#include <cstdint>

using cef_color_t = uint32_t;

// Tri-state: ENABLED and DISABLED force a choice, while DEFAULT, which is 0 and so the starting
// value of every settings field of this type, leaves the choice to the engine.
enum cef_state_t { STATE_DEFAULT = 0, STATE_ENABLED = 1, STATE_DISABLED = 2 };

// The numbers rise with severity because the LOG macro compares them with <. With a minimum of 3,
// WARNING and above pass. DEBUG is the same value as VERBOSE. DISABLE (99) lies above FATAL (5),
// so as a minimum it would skip every LOG line.
enum cef_log_severity_t {
    LOGSEVERITY_DEFAULT = 0,
    LOGSEVERITY_VERBOSE = 1,
    LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
    LOGSEVERITY_INFO = 2,
    LOGSEVERITY_WARNING = 3,
    LOGSEVERITY_ERROR = 4,
    LOGSEVERITY_FATAL = 5,
    LOGSEVERITY_DISABLE = 99
};

// VTYPE_INVALID is 0, so a type value left at zero reads as invalid rather than as a real kind of
// value.
enum cef_value_type_t {
    VTYPE_INVALID = 0,
    VTYPE_NULL = 1,
    VTYPE_BOOL = 2,
    VTYPE_INT = 3,
    VTYPE_DOUBLE = 4,
    VTYPE_STRING = 5,
    VTYPE_BINARY = 6,
    VTYPE_DICTIONARY = 7,
    VTYPE_LIST = 8
};

// PID_BROWSER and PID_RENDERER are the two process kinds that process messages name as their
// source.
enum cef_process_id_t { PID_BROWSER = 0, PID_RENDERER = 1 };

// These are the thread ids that CefPostTask and CefCurrentlyOn accept.
enum cef_thread_id_t { TID_UI = 0, TID_IO = 1 };

enum cef_cookie_same_site_t {
    CEF_COOKIE_SAME_SITE_UNSPECIFIED = 0,
    CEF_COOKIE_SAME_SITE_NO_RESTRICTION = 1,
    CEF_COOKIE_SAME_SITE_LAX_MODE = 2,
    CEF_COOKIE_SAME_SITE_STRICT_MODE = 3
};

// LOW is -1, so the enumeration needs a signed underlying type. MEDIUM is 0, and cef_cookie_t uses
// it as its default.
enum cef_cookie_priority_t {
    CEF_COOKIE_PRIORITY_LOW = -1,
    CEF_COOKIE_PRIORITY_MEDIUM = 0,
    CEF_COOKIE_PRIORITY_HIGH = 1
};

// Seconds since the Unix epoch.
struct cef_basetime_t {
    // A plain count of seconds: 0 is the epoch itself, and 86400 is one day after it.
    int64_t val = 0;
};

struct cef_settings_t {
    size_t size = 0;
    int no_sandbox = 0;
    CefString browser_subprocess_path;
    int multi_threaded_message_loop = 0;
    int external_message_pump = 0;
    int windowless_rendering_enabled = 0;
    CefString cache_path;
    CefString user_data_path;
    int persist_session_cookies = 0;
    int persist_user_preferences = 0;
    CefString user_agent;
    CefString locale;
    CefString log_file;
    // Starts at LOGSEVERITY_DEFAULT (0), below every real severity, so the enumeration's default
    // choice applies.
    cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
    CefString resources_dir_path;
    CefString locales_dir_path;
    int pack_loading_disabled = 0;
    int remote_debugging_port = 0;
    cef_color_t background_color = 0;
    CefString accept_language_list;
};

struct cef_browser_settings_t {
    size_t size = 0;
    int windowless_frame_rate = 0;
    CefString standard_font_family;
    CefString fixed_font_family;
    CefString serif_font_family;
    CefString sans_serif_font_family;
    CefString cursive_font_family;
    CefString fantasy_font_family;
    int default_font_size = 0;
    int default_fixed_font_size = 0;
    int minimum_font_size = 0;
    int minimum_logical_font_size = 0;
    CefString default_encoding;
    // Each cef_state_t field below starts at STATE_DEFAULT and changes behaviour only when set to
    // ENABLED or DISABLED.
    cef_state_t remote_fonts = STATE_DEFAULT;
    cef_state_t javascript = STATE_DEFAULT;
    cef_state_t javascript_close_windows = STATE_DEFAULT;
    cef_state_t javascript_access_clipboard = STATE_DEFAULT;
    cef_state_t javascript_dom_paste = STATE_DEFAULT;
    cef_state_t image_loading = STATE_DEFAULT;
    cef_state_t image_shrink_standalone_to_fit = STATE_DEFAULT;
    cef_state_t text_area_resize = STATE_DEFAULT;
    cef_state_t tab_to_links = STATE_DEFAULT;
    cef_state_t local_storage = STATE_DEFAULT;
    cef_state_t databases = STATE_DEFAULT;
    cef_state_t webgl = STATE_DEFAULT;
    cef_color_t background_color = 0;
    CefString accept_language_list;
};

struct cef_cookie_t {
    CefString name;
    CefString value;
    CefString domain;
    CefString path;
    int secure = 0;
    int httponly = 0;
    cef_basetime_t creation;
    cef_basetime_t last_access;
    // The flag is kept apart from expires because an expires value of 0 is itself a valid time
    // (the epoch), so the value alone cannot show whether an expiry was given.
    int has_expires = 0;
    cef_basetime_t expires;
    cef_cookie_same_site_t same_site = CEF_COOKIE_SAME_SITE_UNSPECIFIED;
    // A cookie built without explicit values has an unspecified same-site mode and medium
    // priority.
    cef_cookie_priority_t priority = CEF_COOKIE_PRIORITY_MEDIUM;
};

using CefSettings = cef_settings_t;
using CefBrowserSettings = cef_browser_settings_t;
using CefCookie = cef_cookie_t;
