// The resource manager's providers.
// (Placeholder: no provider answers yet; every request goes on.)
#include "cef_resource_manager.h"

struct CefResourceManager::Impl {};

CefResourceManager::CefResourceManager() : m_impl(new Impl()) {}

CefResourceManager::~CefResourceManager() = default;

void CefResourceManager::AddDirectoryProvider(const std::string &urlPath, const std::string &directoryPath, int order,
                                              const std::string &identifier) {
    (void)urlPath;
    (void)directoryPath;
    (void)order;
    (void)identifier;
}

void CefResourceManager::RemoveProviders(const std::string &identifier) {
    (void)identifier;
}

void CefResourceManager::RemoveAllProviders() {}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                            CefRefPtr<CefRequest> request,
                                                            CefRefPtr<CefCallback> callback) {
    (void)browser;
    (void)frame;
    (void)request;
    (void)callback;
    return RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                     CefRefPtr<CefFrame> frame,
                                                                     CefRefPtr<CefRequest> request) {
    (void)browser;
    (void)frame;
    (void)request;
    return nullptr;
}
