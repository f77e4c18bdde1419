#pragma once

// A named message between the browser process and a child, with a list of
// engine values as its arguments.
//
// A message sent through a frame may name the document it belongs to (see
// CefFrame::GetDocumentId): the sender of a page's message stamps the
// document that made it; a message the browser process sends through a frame
// is stamped with the document committed there, unless it names one already.
// 0: no document. Copy() keeps the stamp.

#include "cef_values.h"

#include <cstdint>

class CefProcessMessage : public CefBaseRefCounted {
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString &name);

    bool IsValid() const { return true; }
    CefString GetName() const { return m_name; }
    CefRefPtr<CefListValue> GetArgumentList() const { return m_arguments; }
    CefRefPtr<CefProcessMessage> Copy() const;

    int64_t GetDocumentId() const { return m_documentId; }
    void SetDocumentId(int64_t documentId) { m_documentId = documentId; }

private:
    CefString m_name;
    int64_t m_documentId = 0;
    CefRefPtr<CefListValue> m_arguments = CefListValue::Create();
};
