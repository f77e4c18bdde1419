#pragma once

// The one mapping between engine values and QVariant. Both directions stop
// at kMaxValueDepth nested containers: deeper values become null (engine) or
// invalid (Qt), with the warning "Value nesting too deep".

#include "YqCefExport.h"
#include "cef_values.h"

#include <QVariant>

constexpr int kMaxValueDepth = 64;

YQCEF_EXPORT void CefValueToQVariant(QVariant *target, CefValue *source);
YQCEF_EXPORT void QVariantToCefValue(CefValue *target, const QVariant *source);
