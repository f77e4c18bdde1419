/*
 * Declares the request and response records that handlers see during a load, and the callback a
 * handler uses to resume a step it left pending. The engine fills a request through its setters,
 * and IsReadOnly tells handlers whether their own setter calls take effect. A response has no such
 * flag: every setter assigns directly.
 */
#pragma once

// A request the engine makes, its response, and the callbacks resource
// handlers continue with.

#include "cef_base.h"
#include "cef_browser_types.h"
#include "cef_string.h"

#include <cstdint>
#include <map>

class CefRequest : public CefBaseRefCounted {
public:
    using HeaderMap = std::multimap<CefString, CefString>;

    static CefRefPtr<CefRequest> Create();

    // Requests handed to handlers of the engine's own loads are read-only:
    // the setters then do nothing.
    bool IsReadOnly() const { return m_readOnly; }
    CefString GetURL() const { return m_url; }
    void SetURL(const CefString &url);
    CefString GetMethod() const { return m_method; }
    void SetMethod(const CefString &method);
    // Assigns a copy of the whole map, replacing whatever the caller's map held before.
    void GetHeaderMap(HeaderMap &headers) const { headers = m_headers; }
    void SetHeaderMap(const HeaderMap &headers);
    // Empty when the header is absent; names compare case-insensitively.
    CefString GetHeaderByName(const CefString &name) const;
    void SetHeaderByName(const CefString &name, const CefString &value, bool overwrite);
    cef_resource_type_t GetResourceType() const { return m_resourceType; }
    cef_transition_type_t GetTransitionType() const { return m_transitionType; }
    uint64_t GetIdentifier() const { return m_identifier; }

    // Engine side: fill, then freeze.
    void SetResourceType(cef_resource_type_t type) { m_resourceType = type; }
    // These engine-side setters assign directly and never consult m_readOnly, so the engine can
    // fill fields whatever the flag says.
    void SetTransitionType(cef_transition_type_t type) { m_transitionType = type; }
    void SetIdentifier(uint64_t identifier) { m_identifier = identifier; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

private:
    bool m_readOnly = false;
    CefString m_url;
    // A new request is a GET for a main-frame resource with an explicit transition. Its identifier
    // stays 0 until the engine sets one.
    CefString m_method = CefString("GET");
    HeaderMap m_headers;
    cef_resource_type_t m_resourceType = RT_MAIN_FRAME;
    cef_transition_type_t m_transitionType = TT_EXPLICIT;
    uint64_t m_identifier = 0;
};

// Unlike CefRequest, this class keeps no read-only state.
class CefResponse : public CefBaseRefCounted {
public:
    using HeaderMap = std::multimap<CefString, CefString>;

    static CefRefPtr<CefResponse> Create();

    cef_errorcode_t GetError() const { return m_error; }
    void SetError(cef_errorcode_t error) { m_error = error; }
    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    CefString GetStatusText() const { return m_statusText; }
    void SetStatusText(const CefString &text) { m_statusText = text; }
    CefString GetMimeType() const { return m_mimeType; }
    void SetMimeType(const CefString &mimeType) { m_mimeType = mimeType; }
    CefString GetCharset() const { return m_charset; }
    void SetCharset(const CefString &charset) { m_charset = charset; }
    CefString GetURL() const { return m_url; }
    void SetURL(const CefString &url) { m_url = url; }
    void GetHeaderMap(HeaderMap &headers) const { headers = m_headers; }
    void SetHeaderMap(const HeaderMap &headers) { m_headers = headers; }
    CefString GetHeaderByName(const CefString &name) const;
    void SetHeaderByName(const CefString &name, const CefString &value, bool overwrite);

private:
    cef_errorcode_t m_error = ERR_NONE;
    // The status stays 0 until SetStatus is called, and m_error stays ERR_NONE until SetError
    // records an error.
    int m_status = 0;
    CefString m_statusText;
    CefString m_mimeType;
    CefString m_charset;
    CefString m_url;
    HeaderMap m_headers;
};

// Continues (or cancels) an operation a handler left pending. Any thread.
class CefCallback : public virtual CefBaseRefCounted {
public:
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};
