#pragma once

// The request context browsers load through; one global context here.

#include "cef_base.h"

class CefRequestContext : public CefBaseRefCounted {
public:
    // The same object while the engine runs.
    static CefRefPtr<CefRequestContext> GetGlobalContext();

    bool IsGlobal() const { return true; }
    bool IsSame(CefRefPtr<CefRequestContext> other) const { return other.get() == this; }
};
