#pragma once

#include "YqQKitExport.h"

#include <map>
#include <utility>

class QBoxLayout;
class QObject;
class QWidget;
class YqDPIBase;

// What a re-scale handler remembers so that DPI notices never compound. It
// applies a notice only for a DPI other than the one it applied last, and it
// scales every value from the value it recorded at a known ratio, never from
// its own earlier result, so a round trip of DPIs gives the values back
// exactly. A value that differs from what the handler last set was set by
// the widget's owner since, for the DPI applied last, and is recorded anew.
class YQQKIT_API YqDpiRecord {
public:
    enum class Part { Width, Height, Spacing, MarginLeft, MarginTop, MarginRight, MarginBottom, PointSize, PixelSize };

    // Starts a notice. The DPI state is asked for its factor on every notice,
    // so it reads as before; true when the handler has something to apply.
    bool Begin(YqDPIBase &state, double dpi);
    // The factor for the handler's own pixel constants, which belong to the
    // values the widget had before its first notice.
    double ConstantFactor() const;

    // The widget's fixed size (or height) x the notice's factor.
    void ScaleFixedSize(QWidget *widget);
    void ScaleFixedHeight(QWidget *widget);
    // The layout's spacing (truncated) and contents margins (rounded).
    void ScaleLayout(QBoxLayout *layout);
    // A truncated size of the object that the caller sets itself.
    int ScaleSize(const QObject *object, Part part, int current);

private:
    using Rule = int (*)(int, double);
    struct Value {
        int recorded = 0;
        double ratio = 1.0; // the DPI ratio the recorded value is for
        int produced = 0;
    };

    int Scale(const QObject *object, Part part, int current, Rule rule);

    std::map<std::pair<const QObject *, Part>, Value> m_values;
    double m_appliedDpi = 0.0; // none yet
    bool m_bFirstNotice = false;
    double m_firstRatio = 1.0; // the ratio the values had before the first notice
    double m_fromRatio = 1.0;  // the ratio the current values are for
    double m_toRatio = 1.0;
    double m_stepFactor = 1.0; // from the current values to the notice's DPI
};
