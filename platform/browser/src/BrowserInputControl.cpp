// The test side's view of host calls, and the user's right click.
#include "BrowserEngineControl.h"
#include "BrowserImpl.h"
#include "EngineState.h"
#include "cef_log.h"
#include "cef_task.h"

using namespace browser_engine;

// An unknown browser id yields an empty list, the same result as a browser with no recorded calls.
std::vector<BrowserEngineInput> BrowserEngineControl::InputRecord(int browserId) {
    const CefRefPtr<BrowserImpl> browser = FindBrowser(browserId);
    return browser ? browser->InputRecord() : std::vector<BrowserEngineInput>();
}

// An unknown browser id is ignored.
void BrowserEngineControl::ClearInputRecord(int browserId) {
    if (const CefRefPtr<BrowserImpl> browser = FindBrowser(browserId)) {
        browser->ClearInputRecord();
    }
}

// Builds a default menu and lets the client's handler edit it. Returns the labels left in order,
// with "-" for any item whose command id is negative. The handler is then told the menu was
// dismissed, since no command is ever run.
std::vector<std::string> BrowserEngineControl::RightClick(int browserId, int64_t frameId, int x, int y) {
    std::vector<std::string> shown;
    // Off the UI thread nothing is built and no handler is called.
    if (!CefCurrentlyOn(TID_UI)) {
        LOG(WARNING) << "RightClick off the UI thread";
        return shown;
    }
    const CefRefPtr<BrowserImpl> browser = FindBrowser(browserId);
    // A frameId of 0 selects the main frame. A missing browser or frame yields an empty list.
    const CefRefPtr<FrameImpl> frame = !browser       ? nullptr
                                       : frameId == 0 ? browser->FindMainFrame()
                                                      : browser->FindFrame(frameId);
    if (!frame) {
        return shown;
    }
    const CefRefPtr<FrameImpl> mainFrame = browser->FindMainFrame();
    // The main frame is typed as a page; any other frame is typed as a frame.
    const int typeFlags = frame->IsMain() ? CM_TYPEFLAG_PAGE : CM_TYPEFLAG_FRAME;
    // The page URL comes from the main frame, or is empty if there is none. The frame URL is the
    // clicked frame's own.
    const CefRefPtr<CefContextMenuParams> params =
        new CefContextMenuParams(x, y, typeFlags, CefString(mainFrame ? mainFrame->Url() : std::string()),
                                 CefString(frame->Url()), CefString(), false);
    // Back, Forward and Reload are offered no matter what the history is. The handler may remove,
    // add or clear items.
    const CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
    model->AddItem(MENU_ID_BACK, CefString("Back"));
    model->AddItem(MENU_ID_FORWARD, CefString("Forward"));
    model->AddItem(MENU_ID_RELOAD, CefString("Reload"));
    const CefRefPtr<CefClient> client = browser->GetClient();
    if (const CefRefPtr<CefContextMenuHandler> handler = client ? client->GetContextMenuHandler() : nullptr) {
        handler->OnBeforeContextMenu(browser.get(), frame.get(), params, model);
    }
    for (size_t i = 0; i < model->GetCount(); ++i) {
        shown.push_back(model->GetCommandIdAt(i) < 0 ? "-" : model->GetLabelAt(i).ToString());
    }
    // A handler that emptied the menu gets no dismissal call, as though nothing was shown.
    if (shown.empty()) {
        return shown;
    }
    // The handler is fetched again, so a client that now returns no handler gets no dismissal
    // call.
    if (const CefRefPtr<CefContextMenuHandler> handler = client ? client->GetContextMenuHandler() : nullptr) {
        handler->OnContextMenuDismissed(browser.get(), frame.get());
    }
    return shown;
}
