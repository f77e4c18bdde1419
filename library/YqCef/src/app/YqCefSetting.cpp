/*
 * YqCefSetting is a copyable value that keeps per-browser options in a private object it owns.
 * Text options are std::string, where empty means unset, and numeric and on/off options are
 * QVariant, where invalid means unset. FillBrowserSettings copies only the options that are set
 * into the engine's structure, so unset ones keep what the structure already held. The background
 * colour starts from the manager's config when the private object is made.
 */
#include "YqCefSetting.h"

#include "YqCefConfig.h"
#include "YqCefManager.h"
#include "YqCefSettingPrivate.h"

YqCefSettingPrivate::YqCefSettingPrivate() {
    SetColorDefault();
}

// The default colour is computed first and then replaced, together with every other field, by
// other's values through the member-wise assignment.
YqCefSettingPrivate::YqCefSettingPrivate(const YqCefSettingPrivate &other) {
    SetColorDefault();
    *this = other;
}

// The configuration's colour at this moment; opaque white without one.
void YqCefSettingPrivate::SetColorDefault() {
    // The config is read only at construction, so changing its colour later does not affect
    // settings that already exist.
    const YqCefConfig *config = YqCefManager::GetInstance()->GetCefConfig();
    backgroundColor = config != nullptr ? config->backgroundColor() : QVariant(QColor(255, 255, 255, 255));
}

namespace {

// An empty value leaves the field untouched, so a setting can never clear an engine text field.
void FillText(const std::string &value, CefString &field) {
    if (!value.empty()) {
        field = CefString(value);
    }
}

// The field changes only when both tests pass. For example, QVariant(30) writes 30, while
// QVariant("abc") fails the toInt conversion and leaves the field as it was.
void FillInt(const QVariant &value, int &field) {
    bool ok = false;
    const int converted = value.toInt(&ok);
    if (value.isValid() && ok) {
        field = converted;
    }
}

// True gives STATE_ENABLED and false gives STATE_DISABLED. An invalid variant leaves the engine's
// default state.
void FillState(const QVariant &value, cef_state_t &field) {
    if (value.isValid() && value.canConvert<bool>()) {
        field = value.toBool() ? STATE_ENABLED : STATE_DISABLED;
    }
}

} // namespace

// A null argument on either side makes the call do nothing.
void YqCefSettingPrivate::FillBrowserSettings(const YqCefSetting *setting, cef_browser_settings_t *settings) {
    if (setting == nullptr || settings == nullptr) {
        return;
    }
    const YqCefSettingPrivate &d = *setting->d_ptr;
    FillText(d.standardFontFamily, settings->standard_font_family);
    FillText(d.fixedFontFamily, settings->fixed_font_family);
    FillText(d.serifFontFamily, settings->serif_font_family);
    FillText(d.sansSerifFontFamily, settings->sans_serif_font_family);
    FillText(d.cursiveFontFamily, settings->cursive_font_family);
    FillText(d.fantasyFontFamily, settings->fantasy_font_family);
    FillText(d.defaultEncoding, settings->default_encoding);
    FillText(d.acceptLanguageList, settings->accept_language_list);
    FillInt(d.windowlessFrameRate, settings->windowless_frame_rate);
    FillInt(d.defaultFontSize, settings->default_font_size);
    FillInt(d.defaultFixedFontSize, settings->default_fixed_font_size);
    FillInt(d.minimumFontSize, settings->minimum_font_size);
    FillInt(d.minimumLogicalFontSize, settings->minimum_logical_font_size);
    FillState(d.remoteFonts, settings->remote_fonts);
    FillState(d.javascript, settings->javascript);
    FillState(d.javascriptCloseWindows, settings->javascript_close_windows);
    FillState(d.javascriptAccessClipboard, settings->javascript_access_clipboard);
    FillState(d.javascriptDomPaste, settings->javascript_dom_paste);
    // plugins: the engine's per-browser structure has no such field.
    FillState(d.imageLoading, settings->image_loading);
    FillState(d.imageShrinkStandaloneToFit, settings->image_shrink_standalone_to_fit);
    FillState(d.textAreaResize, settings->text_area_resize);
    FillState(d.tabToLinks, settings->tab_to_links);
    FillState(d.localStorage, settings->local_storage);
    FillState(d.databases, settings->databases);
    FillState(d.webGL, settings->webgl);
    if (d.backgroundColor.canConvert<QColor>()) {
        // QColor::rgba packs the colour as 0xAARRGGBB, the layout the engine's colour field uses.
        // For example, opaque white gives 0xFFFFFFFF.
        settings->background_color = d.backgroundColor.value<QColor>().rgba();
    }
}

YqCefSetting::YqCefSetting() : d_ptr(new YqCefSettingPrivate()) {}

// Each copy owns a private object of its own, so copies never share option storage.
YqCefSetting::YqCefSetting(const YqCefSetting &other) : d_ptr(new YqCefSettingPrivate(*other.d_ptr)) {}

// The self-assignment check skips copying a private object onto itself.
YqCefSetting &YqCefSetting::operator=(const YqCefSetting &other) {
    if (this != &other) {
        *d_ptr = *other.d_ptr;
    }
    return *this;
}

YqCefSetting::~YqCefSetting() {
    delete d_ptr;
}

void YqCefSetting::setStandardFontFamily(QString value) {
    // Stored as UTF-8 through toStdString; an empty string counts as unset when the settings are
    // filled.
    d_ptr->standardFontFamily = value.toStdString();
}
const QString YqCefSetting::standardFontFamily() const {
    return QString::fromStdString(d_ptr->standardFontFamily);
}

// Defines the setter and getter for one text option, converting between QString and std::string on
// every access.
#define YQCEF_TEXT_FIELD(getter, setter, field)                                                                        \
    void YqCefSetting::setter(const QString &value) {                                                                  \
        d_ptr->field = value.toStdString();                                                                            \
    }                                                                                                                  \
    const QString YqCefSetting::getter() const {                                                                       \
        return QString::fromStdString(d_ptr->field);                                                                   \
    }

YQCEF_TEXT_FIELD(fixedFontFamily, setFixedFontFamily, fixedFontFamily)
YQCEF_TEXT_FIELD(serifFontFamily, setSerifFontFamily, serifFontFamily)
YQCEF_TEXT_FIELD(sansSerifFontFamily, setSansSerifFontFamily, sansSerifFontFamily)
YQCEF_TEXT_FIELD(cursiveFontFamily, setCursiveFontFamily, cursiveFontFamily)
YQCEF_TEXT_FIELD(fantasyFontFamily, setFantasyFontFamily, fantasyFontFamily)
YQCEF_TEXT_FIELD(defaultEncoding, setDefaultEncoding, defaultEncoding)
YQCEF_TEXT_FIELD(acceptLanguageList, setAcceptLanguageList, acceptLanguageList)

#undef YQCEF_TEXT_FIELD

void YqCefSetting::SetIfOffScreenRendering(bool value) {
    // CreateBrowser reads this to choose between a windowless browser and a child window.
    d_ptr->offScreenRendering = value;
}
bool YqCefSetting::GetIfOffScreenRendering() const {
    return d_ptr->offScreenRendering;
}

// Defines the setter and getter for one variant option. Any set value makes the variant valid, so
// it is applied from then on. The getter returns an invalid QVariant until the setter is called.
#define YQCEF_VARIANT_FIELD(type, getter, setter, field)                                                               \
    void YqCefSetting::setter(const type value) {                                                                      \
        d_ptr->field = value;                                                                                          \
    }                                                                                                                  \
    const QVariant YqCefSetting::getter() const {                                                                      \
        return d_ptr->field;                                                                                           \
    }

YQCEF_VARIANT_FIELD(int, windowlessFrameRate, setWindowlessFrameRate, windowlessFrameRate)
YQCEF_VARIANT_FIELD(int, defaultFontSize, setDefaultFontSize, defaultFontSize)
YQCEF_VARIANT_FIELD(int, defaultFixedFontSize, setDefaultFixedFontSize, defaultFixedFontSize)
YQCEF_VARIANT_FIELD(int, minimumFontSize, setMinimumFontSize, minimumFontSize)
YQCEF_VARIANT_FIELD(int, minimumLogicalFontSize, setMinimumLogicalFontSize, minimumLogicalFontSize)
YQCEF_VARIANT_FIELD(bool, remoteFonts, setRemoteFonts, remoteFonts)
YQCEF_VARIANT_FIELD(bool, javascript, setJavascript, javascript)
YQCEF_VARIANT_FIELD(bool, javascriptCloseWindows, setJavascriptCloseWindows, javascriptCloseWindows)
YQCEF_VARIANT_FIELD(bool, javascriptAccessClipboard, setJavascriptAccessClipboard, javascriptAccessClipboard)
YQCEF_VARIANT_FIELD(bool, javascriptDomPaste, setJavascriptDomPaste, javascriptDomPaste)
YQCEF_VARIANT_FIELD(bool, plugins, setPlugins, plugins)
YQCEF_VARIANT_FIELD(bool, imageLoading, setImageLoading, imageLoading)
YQCEF_VARIANT_FIELD(bool, imageShrinkStandaloneToFit, setImageShrinkStandaloneToFit, imageShrinkStandaloneToFit)
YQCEF_VARIANT_FIELD(bool, textAreaResize, setTextAreaResize, textAreaResize)
YQCEF_VARIANT_FIELD(bool, tabToLinks, setTabToLinks, tabToLinks)
YQCEF_VARIANT_FIELD(bool, localStorage, setLocalStorage, localStorage)
YQCEF_VARIANT_FIELD(bool, databases, setDatabases, databases)
YQCEF_VARIANT_FIELD(bool, webGL, setWebGL, webGL)

#undef YQCEF_VARIANT_FIELD

void YqCefSetting::setBackgroundColor(const QColor &value) {
    d_ptr->backgroundColor = value;
}
const QVariant YqCefSetting::backgroundColor() const {
    return d_ptr->backgroundColor;
}
