/*
 * Collects text and position entries for one overlay filter into a calldata bag and emits them as
 * a single "input_value" signal when the set is destroyed. Identity, mute and the last layout
 * pass's crop left and zoom are stored in the filter's settings under one process-wide lock, so a
 * set made later on any thread starts from them. At send time exactly one layout branch runs. A
 * given zoom lays out every element, scaled or unscaled; otherwise a horizontal crop, then a
 * vertical crop, shifts positions; otherwise a changed identity resizes the badge and moves the
 * name. Copies duplicate the bag and emit on their own.
 */
#include "YqTesselSet.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Filter settings that carry the last layout pass's geometry to later sets.
constexpr const char *kLayoutLeft = "layout_crop_left";
constexpr const char *kLayoutZoom = "layout_zoom";

// What sets keep for later sets (identity, mute, layout geometry) lives in
// the filter's settings, and sets are made on several threads (the UI
// thread, the business workers, the RTC callbacks). A settings object has no
// lock of its own and setting a new key moves its storage, so every set reads
// and writes that memory here, under one lock. The lock lives in a plain
// function so that every use of the template below shares it.
std::mutex &MemoryMutex() {
    // A function-local static is built once, thread-safely, and shared by every WithMemory
    // instantiation.
    static std::mutex mutex;
    return mutex;
}

// The lock is held for the whole callback, so fn must not call WithMemory again: std::mutex is not
// recursive and a nested call would deadlock. The settings reference is released when the function
// returns.
template <class Fn> void WithMemory(obs_source_t *filter, Fn &&fn) {
    std::lock_guard<std::mutex> lock(MemoryMutex());
    OBSDataAutoRelease settings = obs_source_get_settings(filter);
    fn(settings.Get());
}

// Allows 1e-6 either side of 1: Zoom(0, 1) gives exactly 1 and counts as unscaled, while 1.25 does
// not.
bool Unscaled(float zoom) {
    return zoom >= 0.999999f && zoom <= 1.000001f;
}

const char *const kVolumeIcons[] = {"image_volumeoff", "image_volume0", "image_volume1", "image_volume2",
                                    "image_volume3",   "image_volume4", "image_volume5"};

// Any identity outside the three known values returns null, which SetIdentity treats as "do
// nothing".
const char *BadgeText(int identity) {
    switch (identity) {
    case YqTesselSet::IDENTITY_MAIN_SPEAKER:
        return "主讲人";
    case YqTesselSet::IDENTITY_TEACHER:
        return "讲师";
    case YqTesselSet::IDENTITY_STUDENT:
        return "学员";
    default:
        return nullptr;
    }
}

// A copy of every entry of a calldata bag, sizes included.
void CopyBag(calldata_t &to, const calldata_t &from) {
    // The destination bag is freed first, so an assignment does not leak the old entries. The
    // whole capacity is duplicated, so entry names and data stored in the stack come along; an
    // empty source leaves an empty bag.
    calldata_free(&to);
    to = {};
    if (from.size > 0 && from.stack != nullptr) {
        to.stack = static_cast<uint8_t *>(bmemdup(from.stack, from.capacity));
        to.size = from.size;
        to.capacity = from.capacity;
    }
}

} // namespace

// Without a filter m_handler stays null, so send emits nothing. The layout values are read only
// when the zoom key has a user value; otherwise they stay at left 0 and zoom 1.
YqTesselSet::YqTesselSet(OBSSource filter) : m_filter(std::move(filter)) {
    calldata_init(&m_bag);
    if (m_filter) {
        m_handler = obs_source_get_signal_handler(m_filter);
        WithMemory(m_filter, [this](obs_data_t *settings) {
            m_identity = int(obs_data_get_int(settings, "identity"));
            m_muted = obs_data_get_bool(settings, "mute");
            if (obs_data_has_user_value(settings, kLayoutZoom)) {
                m_layoutLeft = int(obs_data_get_int(settings, kLayoutLeft));
                m_layoutZoom = obs_data_get_double(settings, kLayoutZoom);
            }
        });
    }
}

// send must run before calldata_free because it reads and emits m_bag.
YqTesselSet::~YqTesselSet() {
    send();
    calldata_free(&m_bag);
}

// Both copies hold a counted reference to the same filter and the same handler, but each has its
// own bag.
YqTesselSet::YqTesselSet(const YqTesselSet &other)
    : m_filter(other.m_filter), m_handler(other.m_handler), m_identityChanged(other.m_identityChanged),
      m_identity(other.m_identity), m_muted(other.m_muted), m_cropXGiven(other.m_cropXGiven),
      m_cropLeft(other.m_cropLeft), m_cropRight(other.m_cropRight), m_cropYGiven(other.m_cropYGiven),
      m_cropTop(other.m_cropTop), m_cropBottom(other.m_cropBottom), m_fontWidth(other.m_fontWidth),
      m_fontHeight(other.m_fontHeight), m_zoom(other.m_zoom), m_zoomGiven(other.m_zoomGiven),
      m_layoutLeft(other.m_layoutLeft), m_layoutZoom(other.m_layoutZoom) {
    CopyBag(m_bag, other.m_bag);
}

// The self-assignment guard matters because CopyBag frees the destination before copying, which
// here would free the source.
YqTesselSet &YqTesselSet::operator=(const YqTesselSet &other) {
    if (this == &other) {
        return *this;
    }
    m_filter = other.m_filter;
    m_handler = other.m_handler;
    CopyBag(m_bag, other.m_bag);
    m_identityChanged = other.m_identityChanged;
    m_identity = other.m_identity;
    m_muted = other.m_muted;
    m_cropXGiven = other.m_cropXGiven;
    m_cropLeft = other.m_cropLeft;
    m_cropRight = other.m_cropRight;
    m_cropYGiven = other.m_cropYGiven;
    m_cropTop = other.m_cropTop;
    m_cropBottom = other.m_cropBottom;
    m_fontWidth = other.m_fontWidth;
    m_fontHeight = other.m_fontHeight;
    m_zoom = other.m_zoom;
    m_zoomGiven = other.m_zoomGiven;
    m_layoutLeft = other.m_layoutLeft;
    m_layoutZoom = other.m_layoutZoom;
    return *this;
}

// strlen + 1 sends the terminating NUL along, so the filter receives a complete C string.
void YqTesselSet::SetText(const char *key, const char *text) {
    // A null text is an entry of size 0: the filter reads it as no text.
    calldata_set_data(&m_bag, key, text, text != nullptr ? std::strlen(text) + 1 : 0);
}

void YqTesselSet::SetInt(const char *key, long long value) {
    calldata_set_int(&m_bag, key, value);
}

// Builds the key "object.field", for example "font_name" and "pos.x" give "font_name.pos.x".
void YqTesselSet::SetPos(const char *object, const char *field, long long value) {
    SetInt((std::string(object) + "." + field).c_str(), value);
}

void YqTesselSet::Name(const char *text) {
    SetText("font_name.text", text);
}

// The badge text is set on every valid call. The settings, m_identity and the change flag move
// only with a filter and a different identity, and only that flag lets send resize the badge.
void YqTesselSet::SetIdentity(Identity identity) {
    const char *badge = BadgeText(identity);
    if (badge == nullptr) {
        return;
    }
    SetText("font_identity.text", badge);
    if (m_filter && identity != m_identity) {
        WithMemory(m_filter, [identity](obs_data_t *settings) { obs_data_set_int(settings, "identity", identity); });
        m_identity = identity;
        m_identityChanged = true;
    }
}

void YqTesselSet::HideIdentity(bool hide) {
    SetText("identity_current_status", hide ? "hide" : "show");
}

void YqTesselSet::Leave(bool left) {
    SetText("video_current_status", left ? "inactive" : "active");
}

void YqTesselSet::SetLeaveTips(const char *text) {
    SetText("font_inactive.text", text != nullptr ? text : "");
}

void YqTesselSet::HeadImage(const char *path, bool round) {
    SetText("image_inactive.path", path);
    SetText("image_inactive.geometry", round ? "round" : "rect");
}

// Rounds to the nearest step of 20 percent: 47 gives 2.35 + 0.5 = 2.85, which becomes 2, and 50
// gives 3. While muted, no volume entry is set.
void YqTesselSet::VoiceVolume(int percent) {
    if (!m_muted) {
        SetInt("volume", (long long)(percent / 20.0 + 0.5));
    }
}

// The mute is stored in the filter's settings so later sets skip VoiceVolume. The bag gets -1 when
// muted and 0 when unmuted.
void YqTesselSet::MuteVolume(bool mute) {
    if (m_filter) {
        WithMemory(m_filter, [mute](obs_data_t *settings) { obs_data_set_bool(settings, "mute", mute); });
    }
    m_muted = mute;
    SetInt("volume", mute ? -1 : 0);
}

// Negative crops are clamped to 0: CropX(-5, 12) keeps 0 and 12.
void YqTesselSet::CropX(int left, int right) {
    m_cropXGiven = true;
    m_cropLeft = std::max(0, left);
    m_cropRight = std::max(0, right);
}

void YqTesselSet::CropY(int top, int bottom) {
    m_cropYGiven = true;
    m_cropTop = std::max(0, top);
    m_cropBottom = std::max(0, bottom);
}

// An a of 0.1 or less counts as 1. For example a = 0 and b = 1 give exactly 1, while a = 2 and b =
// 0.5 give (0.375 + 0.25) * 2 = 1.25.
void YqTesselSet::Zoom(float a, float b) {
    m_zoomGiven = true;
    m_zoom = (b * 3 * 0.25f + 0.25f) * (a <= 0.1f ? 1.0f : a);
}

void YqTesselSet::SetFontSizeW(int width) {
    m_fontWidth = width;
}

void YqTesselSet::SetFontSizeH(int height) {
    m_fontHeight = height;
}

// Positions are offset by the crop. The inactive picture is centred at half the crop difference,
// so left 40 and right 20 give x = 10.
void YqTesselSet::AddUnscaled() {
    const int L = m_cropLeft;
    const int R = m_cropRight;
    const int T = m_cropTop;
    const int B = m_cropBottom;
    const bool wide = m_identity == IDENTITY_MAIN_SPEAKER;
    for (const char *icon : kVolumeIcons) {
        SetPos(icon, "pos.x", L + 18);
        SetPos(icon, "pos.y", B + 18);
        SetPos(icon, "pos.w", 28);
        SetPos(icon, "pos.h", 28);
    }
    // Each row holds x, y, w and h for font_identity and then pattern_identity; the main speaker's
    // badge is wider.
    const long long rows[][5] = {{64, 18, wide ? 96 : 80, 26}, {64, 12, wide ? 96 : 80, 36}};
    const char *names[] = {"font_identity", "pattern_identity"};
    for (int i = 0; i < 2; ++i) {
        SetPos(names[i], "pos.x", L + rows[i][0]);
        SetPos(names[i], "pos.y", B + rows[i][1]);
        SetPos(names[i], "pos.w", rows[i][2]);
        SetPos(names[i], "pos.h", rows[i][3]);
    }
    SetPos("font_name", "pos.x", L + (wide ? 170 : 154));
    SetPos("font_name", "pos.y", B + 18);
    SetPos("font_name", "pos.w", 270);
    SetPos("font_name", "pos.h", m_fontHeight);
    SetPos("image_inactive", "pos.x", (L - R) / 2);
    SetPos("image_inactive", "pos.y", (T - B) / 2);
    SetPos("image_inactive", "pos.w", 180);
    SetPos("image_inactive", "pos.h", 180);
    SetPos("font_inactive", "pos.x", (L - R) / 2);
    SetPos("font_inactive", "pos.y", (T - B) / 2 + 114);
    SetPos("font_inactive", "pos.w", 330);
    SetPos("font_inactive", "pos.h", 30);
    SetInt("pattern_identity.property.border_radius", 9);
}

// For z = 1.25 and crop left 10, a volume icon's x is 1.25 * 18 + 10 = 32.5, which is sent as 32.
void YqTesselSet::AddScaled() {
    const double z = m_zoom;
    const double L = m_cropLeft;
    const double B = m_cropBottom;
    const bool wide = m_identity == IDENTITY_MAIN_SPEAKER;
    auto put = [&](const char *object, const char *field, double value) {
        SetPos(object, field, (long long)value); // truncates toward zero
    };
    for (const char *icon : kVolumeIcons) {
        put(icon, "pos.x", z * 18 + L);
        put(icon, "pos.y", z * 18 + B);
        put(icon, "pos.w", z * 28);
        put(icon, "pos.h", z * 28);
    }
    put("font_identity", "pos.x", z * 64 + L);
    put("font_identity", "pos.y", z * 18 + B);
    put("font_identity", "pos.w", z * (wide ? 96 : 80));
    put("font_identity", "pos.h", z * 26);
    put("pattern_identity", "pos.x", z * 64 + L);
    put("pattern_identity", "pos.y", z * 12 + B);
    put("pattern_identity", "pos.w", z * (wide ? 96 : 80));
    put("pattern_identity", "pos.h", z * 36);
    put("font_name", "pos.x", z * (wide ? 170 : 154) + L);
    put("font_name", "pos.y", z * 18 + B);
    put("font_name", "pos.w", m_fontWidth * z);
    put("font_name", "pos.h", m_fontHeight * z);
    // The inactive picture and text get plain positions here without the crop offset, unlike the
    // unscaled layout.
    put("image_inactive", "pos.x", 0);
    put("image_inactive", "pos.y", 0);
    put("image_inactive", "pos.w", z * 180);
    put("image_inactive", "pos.h", z * 180);
    put("font_inactive", "pos.x", 0);
    put("font_inactive", "pos.y", z * 114);
    put("font_inactive", "pos.w", z * 330);
    put("font_inactive", "pos.h", z * 30);
    SetInt("pattern_identity.property.border_radius", (long long)(z * 9));
}

// Only x positions are sent, so y and sizes in the filter stay as an earlier pass left them.
void YqTesselSet::AddHorizontalShift() {
    const int L = m_cropLeft;
    const bool wide = m_identity == IDENTITY_MAIN_SPEAKER;
    for (const char *icon : kVolumeIcons) {
        SetPos(icon, "pos.x", L + 18);
    }
    SetPos("font_identity", "pos.x", L + 81);
    SetPos("pattern_identity", "pos.x", L + 64);
    SetPos("font_name", "pos.x", L + (wide ? 170 : 154));
    SetPos("image_inactive", "pos.x", (L - m_cropRight) / 2);
    SetPos("font_inactive", "pos.x", (L - m_cropRight) / 2);
}

// Only y positions are sent; with top 30 and bottom 10 the inactive picture's y is 10.
void YqTesselSet::AddVerticalShift() {
    const int B = m_cropBottom;
    for (const char *icon : kVolumeIcons) {
        SetPos(icon, "pos.y", B + 18);
    }
    SetPos("font_identity", "pos.y", B + 18);
    SetPos("font_name", "pos.y", B + 18);
    SetPos("pattern_identity", "pos.y", B + 12);
    SetPos("image_inactive", "pos.y", (m_cropTop - B) / 2);
    SetPos("font_inactive", "pos.y", (m_cropTop - B) / 2 + 114);
}

// The name box and the badge keep the crop shift and zoom of the last layout
// pass: the plain values would put the name into a cropped-away strip and
// size the badge for an unscaled picture. Without a layout pass yet the
// shift is 0 and the zoom 1.
void YqTesselSet::AddIdentity() {
    const bool wide = m_identity == IDENTITY_MAIN_SPEAKER;
    const double z = m_layoutZoom;
    SetInt("font_name.pos.x", (long long)(z * (wide ? 170 : 154) + m_layoutLeft));
    SetInt("pattern_identity.pos.w", (long long)(z * (wide ? 96 : 80)));
    SetInt("font_identity.pos.w", (long long)(z * (wide ? 96 : 80)));
}

// The zoom is snapped to exactly 1.0 when unscaled, so AddIdentity later computes the plain sizes.
void YqTesselSet::KeepLayoutGeometry() {
    if (!m_filter) {
        return;
    }
    WithMemory(m_filter, [this](obs_data_t *settings) {
        obs_data_set_int(settings, kLayoutLeft, m_cropLeft);
        obs_data_set_double(settings, kLayoutZoom, Unscaled(m_zoom) ? 1.0 : double(m_zoom));
    });
}

// The branches are exclusive in this order. A set given both CropX and CropY without a zoom
// therefore sends only the horizontal shift. Layout geometry is stored only when a zoom was given,
// and before the branch runs.
void YqTesselSet::send() {
    if (m_handler == nullptr) {
        return;
    }
    if (m_zoomGiven) {
        KeepLayoutGeometry();
    }
    if (m_zoomGiven && Unscaled(m_zoom)) {
        AddUnscaled();
    } else if (m_zoomGiven) {
        AddScaled();
    } else if (m_cropXGiven) {
        AddHorizontalShift();
    } else if (m_cropYGiven) {
        AddVerticalShift();
    } else if (m_identityChanged) {
        AddIdentity();
    }
    signal_handler_signal(m_handler, "input_value", &m_bag);
}
