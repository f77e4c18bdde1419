#pragma once

// A named message between the browser process and a child, with a list of
// engine values as its arguments.

#include "cef_values.h"

class CefProcessMessage : public CefBaseRefCounted {
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString &name);

    bool IsValid() const { return true; }
    CefString GetName() const { return m_name; }
    CefRefPtr<CefListValue> GetArgumentList() const { return m_arguments; }
    CefRefPtr<CefProcessMessage> Copy() const;

private:
    CefString m_name;
    CefRefPtr<CefListValue> m_arguments = CefListValue::Create();
};
