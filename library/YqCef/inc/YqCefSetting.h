/*
 * Declares the per-browser settings as a public class whose data sits in a private object reached
 * through d_ptr. Text values are read back as QString, the numeric and switch values as QVariant,
 * and the off-screen rendering choice as a plain bool. A browser gets its settings through
 * YqCef::CreateBrowser, which takes a YqCefSetting by unique_ptr.
 */
#pragma once

#include "YqCefExport.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QVariant>

// Only forward-declared here, so users of the header never see the fields and can't depend on
// their layout.
class YqCefSettingPrivate;

// The settings of one browser. Unset values leave the engine's defaults;
// the background colour starts as the process-wide configuration's (opaque
// white when no configuration has been given yet).
class YQCEF_EXPORT YqCefSetting {
public:
    // The default constructor, copy constructor, copy assignment and destructor are all public,
    // which Q_DECLARE_METATYPE needs in order to store the type in a QVariant.
    YqCefSetting();
    YqCefSetting(const YqCefSetting &other);
    YqCefSetting &operator=(const YqCefSetting &other);
    ~YqCefSetting();

    void setStandardFontFamily(QString value);
    const QString standardFontFamily() const;
    void setFixedFontFamily(const QString &value);
    const QString fixedFontFamily() const;
    void setSerifFontFamily(const QString &value);
    const QString serifFontFamily() const;
    void setSansSerifFontFamily(const QString &value);
    const QString sansSerifFontFamily() const;
    void setCursiveFontFamily(const QString &value);
    const QString cursiveFontFamily() const;
    void setFantasyFontFamily(const QString &value);
    const QString fantasyFontFamily() const;
    void setDefaultEncoding(const QString &value);
    const QString defaultEncoding() const;
    void setAcceptLanguageList(const QString &value);
    const QString acceptLanguageList() const;

    void SetIfOffScreenRendering(bool value);
    bool GetIfOffScreenRendering() const;

    void setWindowlessFrameRate(const int value);
    const QVariant windowlessFrameRate() const;
    void setDefaultFontSize(const int value);
    const QVariant defaultFontSize() const;
    void setDefaultFixedFontSize(const int value);
    const QVariant defaultFixedFontSize() const;
    void setMinimumFontSize(const int value);
    const QVariant minimumFontSize() const;
    void setMinimumLogicalFontSize(const int value);
    const QVariant minimumLogicalFontSize() const;
    void setRemoteFonts(const bool value);
    const QVariant remoteFonts() const;
    void setJavascript(const bool value);
    const QVariant javascript() const;
    void setJavascriptCloseWindows(const bool value);
    const QVariant javascriptCloseWindows() const;
    void setJavascriptAccessClipboard(const bool value);
    const QVariant javascriptAccessClipboard() const;
    void setJavascriptDomPaste(const bool value);
    const QVariant javascriptDomPaste() const;
    void setPlugins(const bool value);
    const QVariant plugins() const;
    void setImageLoading(const bool value);
    const QVariant imageLoading() const;
    void setImageShrinkStandaloneToFit(const bool value);
    const QVariant imageShrinkStandaloneToFit() const;
    void setTextAreaResize(const bool value);
    const QVariant textAreaResize() const;
    void setTabToLinks(const bool value);
    const QVariant tabToLinks() const;
    void setLocalStorage(const bool value);
    const QVariant localStorage() const;
    void setDatabases(const bool value);
    const QVariant databases() const;
    void setWebGL(const bool value);
    const QVariant webGL() const;
    void setBackgroundColor(const QColor &value);
    const QVariant backgroundColor() const;

private:
    // The only data member; every getter and setter works through it.
    YqCefSettingPrivate *d_ptr;
    // Defines d_func(), which the Q_D macro in the implementation uses to reach the private object
    // with its real type.
    Q_DECLARE_PRIVATE(YqCefSetting)
    friend class YqCefSettingPrivate;
};

// Registers the type with Qt's meta-type system, so a QVariant can hold and copy a YqCefSetting by
// value.
Q_DECLARE_METATYPE(YqCefSetting)
