// Requests, responses and the global request context.
#include "EngineState.h"
#include "cef_request.h"
#include "cef_request_context.h"

#include <algorithm>
#include <cctype>

namespace {

// Names match on their UTF-8 bytes with ASCII case ignored, so "Accept" equals "ACCEPT"; differing
// lengths never match.
bool SameHeaderName(const CefString &a, const CefString &b) {
    const std::string left = a.ToString();
    const std::string right = b.ToString();
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The first match in the multimap's order wins; no match gives an empty string.
CefString FindHeader(const std::multimap<CefString, CefString> &headers, const CefString &name) {
    for (const auto &entry : headers) {
        if (SameHeaderName(entry.first, name)) {
            return entry.second;
        }
    }
    return CefString();
}

// Without overwrite an existing name of any case wins and nothing changes; with it every
// case-insensitive match is erased and the new entry keeps the caller's spelling, so
// "content-type" over "Content-Type" leaves one "content-type" entry.
void PutHeader(std::multimap<CefString, CefString> &headers, const CefString &name, const CefString &value,
               bool overwrite) {
    for (auto it = headers.begin(); it != headers.end();) {
        if (SameHeaderName(it->first, name)) {
            if (!overwrite) {
                return;
            }
            // erase returns the next iterator, keeping the loop valid while removing.
            it = headers.erase(it);
        } else {
            ++it;
        }
    }
    headers.emplace(name, value);
}

} // namespace

CefRefPtr<CefRequest> CefRequest::Create() {
    return new CefRequest();
}

void CefRequest::SetURL(const CefString &url) {
    // A read-only request ignores its setters silently, with no error reported.
    if (!m_readOnly) {
        m_url = url;
    }
}

void CefRequest::SetMethod(const CefString &method) {
    if (!m_readOnly) {
        m_method = method;
    }
}

void CefRequest::SetHeaderMap(const HeaderMap &headers) {
    if (!m_readOnly) {
        m_headers = headers;
    }
}

CefString CefRequest::GetHeaderByName(const CefString &name) const {
    return FindHeader(m_headers, name);
}

void CefRequest::SetHeaderByName(const CefString &name, const CefString &value, bool overwrite) {
    if (!m_readOnly) {
        PutHeader(m_headers, name, value, overwrite);
    }
}

CefRefPtr<CefResponse> CefResponse::Create() {
    return new CefResponse();
}

CefString CefResponse::GetHeaderByName(const CefString &name) const {
    return FindHeader(m_headers, name);
}

// Responses have no read-only check, so their headers can always be changed.
void CefResponse::SetHeaderByName(const CefString &name, const CefString &value, bool overwrite) {
    PutHeader(m_headers, name, value, overwrite);
}

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
    // Built on the first call and shared by every caller; C++ makes that first initialisation
    // thread-safe.
    static CefRefPtr<CefRequestContext> global = new CefRequestContext();
    return global;
}
