#pragma once

// Values between page scripts and process messages. Depth counts from the
// message's argument list (depth 0): arguments lie at depth 1 and each
// container adds one. Nothing lies deeper than kMaxConvertDepth, so an array
// or object at that depth becomes null; script values also stop at
// kMaxConvertValues values in all, past which values become null and an array
// or object being filled ends. This bounds cycles, deep nesting and huge
// sparse arrays, and keeps every message within what the engine carries.

#include "cef_v8.h"
#include "cef_values.h"

#include <cstddef>

namespace CefViewValueConvert {

constexpr int kMaxConvertDepth = 64;
constexpr size_t kMaxConvertValues = 1000000;

// Converts the script values, in order, into the same indexes of list.
void ScriptArgumentsToList(const CefV8ValueList &arguments, const CefRefPtr<CefListValue> &list);

// A fresh script value for a message value (null for a missing one).
CefRefPtr<CefV8Value> MessageToScript(const CefRefPtr<CefValue> &value);

} // namespace CefViewValueConvert
