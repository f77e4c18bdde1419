#pragma once

#include "YqQKitExport.h"

#include <QVariant>

class QWidget;

// Style sheets select the kit's looks by dynamic properties; a change only
// shows after the widget is polished again.
namespace YqPolish {

// The style's unpolish, then polish, of the widget.
YQQKIT_API void Repolish(QWidget *widget);
// Sets the dynamic property and re-polishes the widget.
YQQKIT_API void SetProperty(QWidget *widget, const char *name, const QVariant &value);

} // namespace YqPolish
