// Creation of browsers and the routing of their renderers' messages.
#include "BrowserImpl.h"
#include "EngineMessages.h"
#include "EngineState.h"
#include "cef_log.h"
#include "cef_task.h"

namespace browser_engine {

CefRefPtr<BrowserImpl> CreateBrowserImpl(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                                         const std::string &url, const CefBrowserSettings &settings,
                                         CefRefPtr<CefDictionaryValue> extraInfo,
                                         CefRefPtr<CefRequestContext> requestContext, bool isPopup) {
    EngineState &state = State();
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Ids come from the shared counter under the engine lock, one per call, even when creation
        // then fails.
        id = state.nextBrowserId++;
    }
    CefRefPtr<BrowserImpl> browser =
        new BrowserImpl(id, windowInfo, client, settings, extraInfo, requestContext, isPopup);
    const CefRefPtr<FrameImpl> main = browser->AddFrame(0, std::string());
    const pid_t renderer = LaunchChild("renderer");
    // A failed launch leaves the browser unregistered: Drop invalidates it and detaches its main
    // frame, and the caller gets null.
    if (renderer <= 0) {
        LOG(ERROR) << "No renderer for browser " << id;
        browser->Drop();
        return nullptr;
    }
    browser->SetRendererPid(renderer);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Registered before the first message is sent, so messages coming back from this renderer
        // find the browser through its pid.
        state.browsers.push_back(browser);
    }
    CefRefPtr<CefProcessMessage> hello = engine_messages::Make(engine_messages::kBrowser, main->GetIdentifier());
    hello->GetArgumentList()->SetInt(1, id);
    hello->GetArgumentList()->SetBool(2, isPopup);
    // Argument 3 is a null-typed value when there is no extra info, else a deep copy of the
    // dictionary, so later changes by the caller do not reach the renderer.
    CefRefPtr<CefValue> extra = CefValue::Create();
    if (extraInfo) {
        extra->SetDictionary(extraInfo->Copy());
    }
    hello->GetArgumentList()->SetValue(3, extra);
    browser->SendToRenderer(hello);
    LOG(INFO) << "Browser " << id << " created with renderer " << renderer;
    CefPostTask(TID_UI, [browser, main, url] {
        // The task runs later from the UI queue, and the browser may have been closed or dropped
        // by then; the captured references keep it alive but not valid.
        if (!browser->IsValid()) {
            return;
        }
        PaintBrowserCreated(*browser);
        const CefRefPtr<CefLifeSpanHandler> lifeSpan = browser->LifeSpanHandler();
        if (lifeSpan) {
            lifeSpan->OnAfterCreated(browser.get());
        }
        if (!url.empty() && browser->IsValid()) {
            browser->Navigate(main, url, false, TT_EXPLICIT);
        }
    });
    return browser;
}

bool RouteRendererMessage(pid_t pid, const CefRefPtr<CefProcessMessage> &message) {
    const CefRefPtr<BrowserImpl> browser = FindBrowserByRenderer(pid);
    if (!browser) {
        return false;
    }
    // False only when no registered browser has this renderer pid; a message that is not an engine
    // message is logged and still counted as handled.
    if (!engine_messages::IsEngineMessage(message)) {
        LOG(WARNING) << "Renderer " << pid << " sent a message outside every frame: " << message->GetName().ToString();
        return true;
    }
    browser->OnRendererMessage(message);
    return true;
}

} // namespace browser_engine
