// The resource manager's directory providers. Providers change on the IO
// thread (calls from elsewhere are posted there, so they come before any
// load the caller starts afterwards); requests are answered there too.
#include "cef_resource_manager.h"

#include "DirectoryProviderPath.h"
#include "cef_log.h"
#include "cef_task.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

using browser_engine::DirectoryLookup;

namespace {

struct DirectoryProvider {
    // The prefix is stored in the form returned by NormalizeProviderPrefix.
    std::string prefix; // normalised
    std::string folder;
    int order = 0;
    std::string identifier;
    uint64_t sequence = 0; // equal orders keep the order of adding
};

// Answers with a file's bytes, or with an empty 404 when no file was found.
class DirectoryResourceHandler : public CefResourceHandler {
public:
    explicit DirectoryResourceHandler(const std::filesystem::path &file) : m_file(file) {}
    // Without a file, Open opens nothing, so this handler answers 404 with an empty body.
    DirectoryResourceHandler() = default;

    bool Open(CefRefPtr<CefRequest> request, bool &handleRequest, CefRefPtr<CefCallback> callback) override {
        (void)request;
        (void)callback;
        // Requests are always handled synchronously, so the callback is never used.
        handleRequest = true;
        if (!m_file.empty()) {
            m_stream.open(m_file, std::ios::binary);
            std::error_code ec;
            const uintmax_t size = std::filesystem::file_size(m_file, ec);
            // The length is -1 when the stream failed to open or the size could not be read.
            m_length = m_stream && !ec ? static_cast<int64_t>(size) : -1;
        }
        return true;
    }

    void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t &responseLength, CefString &redirectUrl) override {
        (void)redirectUrl;
        // A 200 is given only if the stream opened and is still in a good state. Everything else,
        // including the default-constructed handler, gets the 404.
        if (m_stream.is_open() && m_stream) {
            response->SetStatus(200);
            response->SetStatusText(CefString("OK"));
            response->SetMimeType(CefString(browser_engine::MimeTypeForPath(m_file)));
            responseLength = m_length;
            return;
        }
        response->SetStatus(404);
        response->SetStatusText(CefString("Not Found"));
        response->SetMimeType(CefString("text/html"));
        responseLength = 0;
    }

    bool Read(void *dataOut, int bytesToRead, int &bytesRead, CefRefPtr<CefResourceReadCallback> callback) override {
        (void)callback;
        bytesRead = 0;
        // No stream means no body, which ends the 404 response at once.
        if (!m_stream.is_open() || bytesToRead <= 0) {
            return false;
        }
        m_stream.read(static_cast<char *>(dataOut), bytesToRead);
        bytesRead = static_cast<int>(m_stream.gcount());
        // A short final read still returns true with its bytes. The next call reads 0 and returns
        // false to end the body.
        return bytesRead > 0;
    }

    void Cancel() override { m_stream.close(); }

private:
    std::filesystem::path m_file;
    std::ifstream m_stream;
    int64_t m_length = -1;
};

} // namespace

struct CefResourceManager::Impl {
    std::mutex mutex;                         // the IO thread uses the list; it dies on any thread
    std::vector<DirectoryProvider> providers; // ascending order
    uint64_t added = 0;

    void Add(DirectoryProvider provider) {
        std::lock_guard<std::mutex> lock(mutex);
        provider.sequence = added++;
        // upper_bound on order puts the new provider after all existing ones of equal order. For
        // example, orders [0, 5, 5] plus another 5 insert at the end.
        const auto at =
            std::upper_bound(providers.begin(), providers.end(), provider,
                             [](const DirectoryProvider &a, const DirectoryProvider &b) { return a.order < b.order; });
        providers.insert(at, std::move(provider));
    }

    void Remove(const std::string &identifier) {
        std::lock_guard<std::mutex> lock(mutex);
        // This removes every provider with that identifier, and a missing identifier changes
        // nothing.
        providers.erase(std::remove_if(providers.begin(), providers.end(),
                                       [&](const DirectoryProvider &p) { return p.identifier == identifier; }),
                        providers.end());
    }

    // Null when no provider's prefix takes the URL; a 404 handler when some
    // did but none had the file.
    CefRefPtr<CefResourceHandler> HandlerFor(const std::string &url) {
        std::lock_guard<std::mutex> lock(mutex);
        bool taken = false;
        // Providers are tried in ascending order, and the first that finds the file answers.
        for (const DirectoryProvider &provider : providers) {
            const DirectoryLookup lookup = browser_engine::LookUpDirectoryFile(provider.prefix, provider.folder, url);
            if (lookup.kind == DirectoryLookup::Found) {
                return new DirectoryResourceHandler(lookup.file);
            }
            // Refused lookups are remembered so the request gets a 404 instead of falling through
            // to the default load.
            taken = taken || lookup.kind == DirectoryLookup::Refused;
        }
        if (taken) {
            LOG(INFO) << "Resource manager: no file for " << url;
            return new DirectoryResourceHandler();
        }
        return nullptr;
    }
};

namespace {

// Runs the change on the IO thread, or at once when the engine is down or
// the caller is the IO thread.
void OnIoThread(std::function<void()> change) {
    // If posting fails, the change runs on the caller's thread.
    if (CefCurrentlyOn(TID_IO) || !CefPostTask(TID_IO, change)) {
        change();
    }
}

} // namespace

CefResourceManager::CefResourceManager() : m_impl(new Impl()) {}

CefResourceManager::~CefResourceManager() = default;

void CefResourceManager::AddDirectoryProvider(const std::string &urlPath, const std::string &directoryPath, int order,
                                              const std::string &identifier) {
    // Calls with an empty URL path or folder are ignored.
    if (urlPath.empty() || directoryPath.empty()) {
        return;
    }
    DirectoryProvider provider;
    provider.prefix = browser_engine::NormalizeProviderPrefix(urlPath);
    provider.folder = directoryPath;
    provider.order = order;
    provider.identifier = identifier;
    // The captured reference keeps the manager alive until the posted change has run.
    const CefRefPtr<CefResourceManager> self(this);
    OnIoThread([self, provider] { self->m_impl->Add(provider); });
}

void CefResourceManager::RemoveProviders(const std::string &identifier) {
    const CefRefPtr<CefResourceManager> self(this);
    OnIoThread([self, identifier] { self->m_impl->Remove(identifier); });
}

void CefResourceManager::RemoveAllProviders() {
    const CefRefPtr<CefResourceManager> self(this);
    OnIoThread([self] {
        // This clears the whole list under the same lock that Add and Remove use.
        std::lock_guard<std::mutex> lock(self->m_impl->mutex);
        self->m_impl->providers.clear();
    });
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                            CefRefPtr<CefRequest> request,
                                                            CefRefPtr<CefCallback> callback) {
    (void)browser;
    (void)frame;
    (void)request;
    (void)callback;
    return RV_CONTINUE; // the provider is chosen when the handler is asked for
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                     CefRefPtr<CefFrame> frame,
                                                                     CefRefPtr<CefRequest> request) {
    (void)browser;
    (void)frame;
    // A null request yields no handler, so the load falls back to the default.
    return request ? m_impl->HandlerFor(request->GetURL().ToString()) : nullptr;
}
