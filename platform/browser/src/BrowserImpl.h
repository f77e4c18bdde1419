#pragma once

// A browser in the browser process: its frames, its renderer child and its
// host. The browser is its own host (GetHost returns this). Everything
// here is used on the UI thread unless a member says otherwise.
//
// The members of CefBrowserHost are defined by job: BrowserImpl.cpp (life
// span, frames, loading), BrowserPaint.cpp (view size, painting, native
// window), BrowserInput.cpp (input, focus, zoom, pop-ups).

#include "BrowserEngineControl.h"
#include "cef_client.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace browser_engine {

class BrowserImpl;
struct FetchResult;

class FrameImpl : public CefFrame {
public:
    FrameImpl(BrowserImpl *browser, int64_t id, int64_t parentId, const std::string &name);

    bool IsValid() override;
    bool IsMain() override { return m_parentId == 0; }
    bool IsFocused() override;
    CefString GetName() override { return CefString(m_name); }
    int64_t GetIdentifier() override { return m_id; }
    CefRefPtr<CefFrame> GetParent() override;
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;
    int64_t GetDocumentId() override;
    void LoadURL(const CefString &url) override;
    void ExecuteJavaScript(const CefString &code, const CefString &scriptUrl, int startLine) override;
    CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
    // A message without a document of its own goes to the one committed now.
    void SendProcessMessage(cef_process_id_t targetProcess, CefRefPtr<CefProcessMessage> message) override;

    int64_t ParentId() const { return m_parentId; }
    // Any thread.
    std::string Url();
    // The committed document: its URL and id change together.
    void Commit(const std::string &url, int64_t documentId);
    // The frame has left its browser (removed, or the browser closed).
    void Detach();

    // Loading (UI thread): each navigation gets a new sequence number; the
    // results of older ones are dropped.
    uint64_t BeginLoad() {
        m_loading = true;
        return ++m_loadSequence;
    }
    void CancelLoad() {
        m_loading = false;
        ++m_loadSequence;
    }
    void EndLoad() { m_loading = false; }
    bool Loading() const { return m_loading; }
    uint64_t LoadSequence() const { return m_loadSequence; }
    int Status() const { return m_status; }
    void SetStatus(int status) { m_status = status; }

private:
    BrowserImpl *m_browser; // cleared by Detach; the browser outlives its attached frames
    const int64_t m_id;
    const int64_t m_parentId;
    const std::string m_name;
    std::mutex m_mutex;
    std::string m_url;
    int64_t m_documentId = 0;
    std::atomic<bool> m_attached{true};
    uint64_t m_loadSequence = 0;
    bool m_loading = false;
    int m_status = 0;
};

class BrowserImpl : public CefBrowser, public CefBrowserHost {
public:
    BrowserImpl(int id, const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                const CefBrowserSettings &settings, CefRefPtr<CefDictionaryValue> extraInfo,
                CefRefPtr<CefRequestContext> requestContext, bool isPopup);

    // CefBrowser (BrowserImpl.cpp)
    bool IsValid() override;
    CefRefPtr<CefBrowserHost> GetHost() override;
    bool CanGoBack() override;
    void GoBack() override;
    bool CanGoForward() override;
    void GoForward() override;
    bool IsLoading() override;
    void Reload() override;
    void ReloadIgnoreCache() override;
    void StopLoad() override;
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override;
    bool IsPopup() override { return m_isPopup; }
    bool HasDocument() override;
    CefRefPtr<CefFrame> GetMainFrame() override;
    CefRefPtr<CefFrame> GetFocusedFrame() override;
    CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
    CefRefPtr<CefFrame> GetFrame(const CefString &name) override;
    size_t GetFrameCount() override;
    void GetFrameIdentifiers(std::vector<int64_t> &identifiers) override;
    void GetFrameNames(std::vector<CefString> &names) override;

    // CefBrowserHost: life span (BrowserImpl.cpp)
    CefRefPtr<CefBrowser> GetBrowser() override;
    void CloseBrowser(bool forceClose) override;
    bool TryCloseBrowser() override;
    // Null once the browser has closed: the client is let go after OnBeforeClose.
    CefRefPtr<CefClient> GetClient() override;
    CefRefPtr<CefRequestContext> GetRequestContext() override { return m_requestContext; }
    bool IsWindowRenderingDisabled() override { return m_windowInfo.windowless_rendering_enabled != 0; }
    CefWindowHandle GetOpenerWindowHandle() override { return 0; }

    // CefBrowserHost: view and painting (BrowserPaint.cpp)
    CefWindowHandle GetWindowHandle() override;
    void WasResized() override;
    void WasHidden(bool hidden) override;
    void NotifyScreenInfoChanged() override;
    void Invalidate(PaintElementType type) override;
    int GetWindowlessFrameRate() override;
    void SetWindowlessFrameRate(int frameRate) override;

    // CefBrowserHost: input, focus and zoom (BrowserInput.cpp)
    void SetFocus(bool focus) override;
    double GetZoomLevel() override;
    void SetZoomLevel(double zoomLevel) override;
    void SendKeyEvent(const CefKeyEvent &event) override;
    void SendMouseClickEvent(const CefMouseEvent &event, MouseButtonType type, bool mouseUp, int clickCount) override;
    void SendMouseMoveEvent(const CefMouseEvent &event, bool mouseLeave) override;
    void SendMouseWheelEvent(const CefMouseEvent &event, int deltaX, int deltaY) override;
    void SendCaptureLostEvent() override;
    void ImeSetComposition(const CefString &text, const std::vector<CefCompositionUnderline> &underlines,
                           const CefRange &replacementRange, const CefRange &selectionRange) override;
    void ImeCommitText(const CefString &text, const CefRange &replacementRange, int relativeCursorPos) override;
    void ImeFinishComposingText(bool keepSelection) override;
    void ImeCancelComposition() override;

    // Engine side (BrowserImpl.cpp and the loading files).
    int Id() const { return m_id; }
    const CefWindowInfo &WindowInfo() const { return m_windowInfo; }
    CefWindowInfo &MutableWindowInfo() { return m_windowInfo; }
    const CefBrowserSettings &Settings() const { return m_settings; }
    CefRefPtr<CefDictionaryValue> ExtraInfo() const { return m_extraInfo; }
    pid_t RendererPid() const { return m_rendererPid.load(); }
    void SetRendererPid(pid_t pid) { m_rendererPid = pid; }
    bool Closing() const { return m_closing; }
    // Any thread: the frame with the id, null when this browser has none.
    CefRefPtr<FrameImpl> FindFrame(int64_t id);
    CefRefPtr<FrameImpl> FindMainFrame();
    std::vector<CefRefPtr<FrameImpl>> Frames();
    // A new frame at the end of the list (the first one is the main frame).
    CefRefPtr<FrameImpl> AddFrame(int64_t parentId, const std::string &name);
    void RemoveFrame(int64_t id);
    // Navigates frame (UI thread): OnBeforeBrowse, then the load.
    void Navigate(const CefRefPtr<FrameImpl> &frame, const std::string &url, bool userGesture,
                  cef_transition_type_t transition);
    // Sends an engine-internal message to the renderer; false when it has none.
    bool SendToRenderer(const CefRefPtr<CefProcessMessage> &message);
    // An engine-internal message from this browser's renderer.
    void OnRendererMessage(const CefRefPtr<CefProcessMessage> &message);
    // The renderer ended while the browser was open: its pages are gone.
    void RendererEnded();
    // The close requested by CloseBrowser (UI task).
    void FinishClose();
    // Engine shutdown: invalid at once, no callbacks.
    void Drop();
    // The client's handlers; null when it has none (or the browser closed).
    CefRefPtr<CefLifeSpanHandler> LifeSpanHandler();
    CefRefPtr<CefLoadHandler> LoadHandler();
    CefRefPtr<CefRequestHandler> RequestHandler();
    void ReleaseClient();

private:
    struct Document;
    void OnDocumentFetched(const CefRefPtr<FrameImpl> &frame, uint64_t sequence, cef_transition_type_t transition,
                           const FetchResult &result);
    void FetchScripts(const std::shared_ptr<Document> &document);
    void CommitDocument(const std::shared_ptr<Document> &document);
    void OnFrameLoaded(const CefRefPtr<FrameImpl> &frame, uint64_t sequence);
    void RemoveSubframes(int64_t parentId);
    void UpdateLoadingState();

public:
    // --- view and painting (owned by BrowserPaint.cpp) ---
    // Fields of the windowless view and the native window go here.
    // The main document's body bgcolor attribute as the page writes it
    // (empty: none); the loading code sets it from the page model when the
    // document commits.
    std::string m_bodyBgColor;
    std::vector<uint8_t> m_viewPixels;
    CefRect m_viewRect{0, 0, 800, 600}; // the engine's guess, then the last answer
    int m_frameRate = 0;                // SetWindowlessFrameRate; 0: the settings' rate
    bool m_painting = false;            // from the first main-frame load end until closing
    bool m_paintQueued = false;
    int64_t m_lastPaintMs = -1000000; // steady clock
    std::shared_ptr<class NativeChildWindow> m_nativeWindow;

    // --- input, focus and zoom (owned by BrowserInput.cpp) ---
    double m_zoomLevel = 0.0;
    // Appends to the record of host calls; any thread.
    void RecordInput(BrowserEngineInput call);
    std::vector<BrowserEngineInput> InputRecord();
    void ClearInputRecord();
    std::mutex m_inputMutex;
    std::vector<BrowserEngineInput> m_inputRecord;

private:
    const int m_id;
    CefWindowInfo m_windowInfo;
    std::mutex m_clientMutex; // the client is read on the IO thread too
    CefRefPtr<CefClient> m_client;
    const CefBrowserSettings m_settings;
    const CefRefPtr<CefDictionaryValue> m_extraInfo;
    const CefRefPtr<CefRequestContext> m_requestContext;
    const bool m_isPopup;
    std::atomic<pid_t> m_rendererPid{0};
    std::atomic<bool> m_valid{true};
    bool m_closeRequested = false;
    bool m_closing = false;
    bool m_loading = false;
    std::vector<std::string> m_history; // main-frame URLs, oldest first
    size_t m_historyIndex = 0;
    std::mutex m_framesMutex;
    std::vector<CefRefPtr<FrameImpl>> m_frames; // main frame first
};

// Makes a browser: its main frame, its renderer child, OnAfterCreated and
// the first navigation follow from the UI task queue. UI thread; null when
// the renderer could not start.
CefRefPtr<BrowserImpl> CreateBrowserImpl(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                                         const std::string &url, const CefBrowserSettings &settings,
                                         CefRefPtr<CefDictionaryValue> extraInfo,
                                         CefRefPtr<CefRequestContext> requestContext, bool isPopup);

// Hooks of the painting side (BrowserPaint.cpp), called by the life span and
// loading code on the UI thread.
// Before OnAfterCreated: a windowed browser gets its native window here
// (its id stored in MutableWindowInfo().window).
void PaintBrowserCreated(BrowserImpl &browser);
// After the main frame's OnLoadEnd.
void PaintMainFrameLoaded(BrowserImpl &browser);
// Before OnBeforeClose: the native window goes, painting stops.
void PaintBrowserClosing(BrowserImpl &browser);

// Hook of the input side (BrowserInput.cpp), UI thread: a page asked for a
// new window (window.open, or a click on a target=_blank link).
void RequestPopup(BrowserImpl &opener, const CefRefPtr<FrameImpl> &frame, const std::string &url,
                  const std::string &targetName, bool userGesture);

// The termination status of a renderer that ended with the waitpid status.
cef_termination_status_t TerminationStatusOf(int waitStatus);

} // namespace browser_engine
