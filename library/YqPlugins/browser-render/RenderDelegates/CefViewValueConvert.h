#pragma once

// Values between page scripts and process messages. Both directions stop at
// kMaxConvertDepth nested containers (the outermost value is depth 0), and
// script values also at kMaxConvertValues values in all: past either limit a
// value becomes null. This bounds cycles, deep nesting and huge sparse
// arrays; an array cut by the value limit ends where the limit was reached.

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
