#pragma once

// A browser and its frames as the render process sees them. Frames get
// their ids and documents from the browser process; each document lives in
// a PageContext.

#include "PageContext.h"
#include "cef_browser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace browser_engine {

class RenderBrowser;

class RenderFrame : public CefFrame {
public:
    RenderFrame(RenderBrowser *browser, int64_t id, int64_t parentId, const std::string &name);

    bool IsValid() override { return m_attached; }
    bool IsMain() override { return m_parentId == 0; }
    bool IsFocused() override;
    CefString GetName() override { return CefString(m_name); }
    int64_t GetIdentifier() override { return m_id; }
    CefRefPtr<CefFrame> GetParent() override;
    CefString GetURL() override { return CefString(m_url); }
    CefRefPtr<CefBrowser> GetBrowser() override;
    int64_t GetDocumentId() override { return m_documentId; }
    void LoadURL(const CefString &url) override;
    void ExecuteJavaScript(const CefString &code, const CefString &scriptUrl, int startLine) override;
    CefRefPtr<CefV8Context> GetV8Context() override;
    void SendProcessMessage(cef_process_id_t targetProcess, CefRefPtr<CefProcessMessage> message) override;

    int64_t ParentId() const { return m_parentId; }
    const std::string &Url() const { return m_url; }
    RenderBrowser &Browser() { return *m_browser; }
    PageContext *Page() { return m_page.get(); }
    // Replaces the document (the old one's context is released first).
    void Load(const PageLoad &load);
    // Releases the document's context and drops the document.
    void Unload();
    void Detach();

private:
    RenderBrowser *m_browser; // outlives its attached frames
    const int64_t m_id;
    const int64_t m_parentId;
    const std::string m_name;
    std::string m_url;
    int64_t m_documentId = 0;
    std::unique_ptr<PageContext> m_page;
    bool m_attached = true;
};

class RenderBrowser : public CefBrowser {
public:
    RenderBrowser(int id, int64_t mainFrameId, bool isPopup);

    bool IsValid() override { return m_valid; }
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    bool CanGoBack() override { return false; }
    void GoBack() override {}
    bool CanGoForward() override { return false; }
    void GoForward() override {}
    bool IsLoading() override { return false; }
    void Reload() override;
    void ReloadIgnoreCache() override { Reload(); }
    void StopLoad() override {}
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == m_id; }
    bool IsPopup() override { return m_isPopup; }
    bool HasDocument() override;
    CefRefPtr<CefFrame> GetMainFrame() override;
    CefRefPtr<CefFrame> GetFocusedFrame() override;
    CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
    CefRefPtr<CefFrame> GetFrame(const CefString &name) override;
    size_t GetFrameCount() override { return m_frames.size(); }
    void GetFrameIdentifiers(std::vector<int64_t> &identifiers) override;
    void GetFrameNames(std::vector<CefString> &names) override;

    CefRefPtr<RenderFrame> FindFrame(int64_t id);
    // The frame with the id, made when it is new.
    CefRefPtr<RenderFrame> EnsureFrame(int64_t id, int64_t parentId, const std::string &name);
    // Unloads and forgets the frame.
    void RemoveFrame(int64_t id);
    // Every document goes; the browser turns invalid.
    void Close();

    // Focus: the element (or none) that has it now, over all frames.
    void SetFocus(RenderFrame &frame, const PageElement *element);
    int64_t FocusedFrameId() const { return m_focusedFrame; }
    const std::string &FocusedElementId() const { return m_focusedElement; }

private:
    const int m_id;
    const int64_t m_mainFrameId;
    const bool m_isPopup;
    bool m_valid = true;
    std::vector<CefRefPtr<RenderFrame>> m_frames; // main frame first
    int64_t m_focusedFrame = 0;
    std::string m_focusedElement;
};

} // namespace browser_engine
