/*
 * Holds the options a YqCefSetting carries for one browser: font families, text encoding and
 * accepted languages as strings, an off-screen switch, and the frame rate, font sizes, page
 * feature switches and background colour as QVariant values, which FillBrowserSettings copies into
 * the engine's settings structure.
 */
#pragma once

#include "YqCefSetting.h"
#include "cef_types.h"

#include <string>

class YqCefSettingPrivate {
public:
    YqCefSettingPrivate();
    YqCefSettingPrivate(const YqCefSettingPrivate &other);
    YqCefSettingPrivate &operator=(const YqCefSettingPrivate &other) = default;

    // Writes only what is set into a zeroed structure; null arguments do nothing.
    static void FillBrowserSettings(const YqCefSetting *setting, cef_browser_settings_t *settings);

    std::string standardFontFamily;
    std::string fixedFontFamily;
    std::string serifFontFamily;
    std::string sansSerifFontFamily;
    std::string cursiveFontFamily;
    std::string fantasyFontFamily;
    std::string defaultEncoding;
    std::string acceptLanguageList;
    bool offScreenRendering = false;
    // Each value below is a QVariant, so one that was never given can be told apart from a given
    // false or zero.
    QVariant windowlessFrameRate;
    QVariant defaultFontSize;
    QVariant defaultFixedFontSize;
    QVariant minimumFontSize;
    QVariant minimumLogicalFontSize;
    QVariant remoteFonts;
    QVariant javascript;
    QVariant javascriptCloseWindows;
    QVariant javascriptAccessClipboard;
    QVariant javascriptDomPaste;
    QVariant plugins;
    QVariant imageLoading;
    QVariant imageShrinkStandaloneToFit;
    QVariant textAreaResize;
    QVariant tabToLinks;
    QVariant localStorage;
    QVariant databases;
    QVariant webGL;
    QVariant backgroundColor;

private:
    void SetColorDefault();
};
