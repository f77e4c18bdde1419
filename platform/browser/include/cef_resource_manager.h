#pragma once

// Serves requests from providers tried in ascending order (equal orders in
// the order added). A directory provider answers URLs that begin with its
// prefix from files under its folder (MIME type from the extension, 404
// when missing). Made on any thread; used on the IO thread.

#include "cef_resource_request_handler.h"

#include <memory>

class CefResourceManager : public CefBaseRefCounted {
public:
    CefResourceManager();
    ~CefResourceManager() override;

    void AddDirectoryProvider(const std::string &urlPath, const std::string &directoryPath, int order,
                              const std::string &identifier);
    void RemoveProviders(const std::string &identifier);
    void RemoveAllProviders();

    // What a CefResourceRequestHandler returns from its hooks of the same name.
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback);
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
