#pragma once

#include "YqDpiRecord.h"
#include "YqQKitExport.h"

#include <QSize>

class QWidget;

// DPI state that every widget and box layout of the kit carries beside its Qt
// base: the ratio it was last scaled for, the factor a new DPI asks for, the
// size step of a DPI and a few screen-size helpers. All pixel values of the
// kit are designed for 96 DPI.
class YQQKIT_API YqDPIBase {
public:
    explicit YqDPIBase(bool unused = false, QWidget *unusedWidget = nullptr);
    virtual ~YqDPIBase();

    // Re-scales the widget for a new DPI; each widget class decides how.
    virtual void onDotsPerInchChanged(double dpi) = 0;

    // The size step of a DPI (1.0, 1.25, ... 3.0); no state change.
    double getScaleFromCurrentDpi(double dpi) const;
    // The factor from the ratio the widget is scaled for to the ratio of dpi.
    double getScaleFromPreScale(double dpi);
    double getCurrrentScalePreScale() const;
    bool isScaled() const;

    // The base size scaled by the step of the primary screen's DPI.
    QSize autoTranslatedSizeFromDpi() const;
    // The base size scaled by the step of dpi, bounded by the available screen area.
    QSize adaptScreenSizeByCurrentDpi(int, int, double dpi) const;
    // The height the task bar takes from the primary screen.
    int getSystemBarHeight() const;

    // Plain state: the widget's owner sets the base size.
    double preScale;
    double lastRatio;
    int baseWidth = -1;
    int baseHeight = -1;
    double baseDpi = 96.0;
    double currentRatio;
    bool scaled = false;

protected:
    // What the re-scale handler of the widget has applied so far.
    YqDpiRecord &dpiRecord() { return m_dpiRecord; }

private:
    YqDpiRecord m_dpiRecord;
};
