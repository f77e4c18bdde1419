#pragma once

#include "YqQKitExport.h"

#include <QMargins>
#include <QSize>

class QBoxLayout;
class QScreen;
class QWidget;

// The one set of scaling rules of the kit's re-scale handlers: sizes and
// spacing are multiplied and truncated, contents margins multiplied and rounded.
namespace YqDpiScale {

constexpr double kDesignDpi = 96.0;

// The primary screen; null without a GUI application or a screen.
YQQKIT_API QScreen *PrimaryScreen();
// The primary screen's logical DPI; 96 when there is no screen.
YQQKIT_API double PrimaryDpi();
// The primary screen's DPI / 96; 1.0 when there is no screen.
YQQKIT_API double PrimaryRatio();

YQQKIT_API int Size(int value, double factor);
YQQKIT_API QSize Size(const QSize &size, double factor);
YQQKIT_API int Spacing(int spacing, double factor);
YQQKIT_API int Margin(int margin, double factor);
YQQKIT_API QMargins Margins(const QMargins &margins, double factor);

// The widget's fixed size becomes its current size x factor.
YQQKIT_API void ScaleFixedSize(QWidget *widget, double factor);
// The layout's spacing and its four contents margins x factor.
YQQKIT_API void ScaleLayout(QBoxLayout *layout, double factor);

} // namespace YqDpiScale
