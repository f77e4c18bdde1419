// The browser API's shapes: a client that is every handler at once shares
// one reference count, and the plain types start zeroed.
#include "cef_app.h"
#include "cef_client.h"
#include "cef_resource_manager.h"

#include <gtest/gtest.h>

namespace {

// Implements the client and eleven handler interfaces in one object; the overridden getters return
// this, so each handler reference the client hands out counts on the same object.
class AllHandlers : public CefClient,
                    public CefLifeSpanHandler,
                    public CefRenderHandler,
                    public CefContextMenuHandler,
                    public CefDisplayHandler,
                    public CefDragHandler,
                    public CefResourceRequestHandler,
                    public CefJSDialogHandler,
                    public CefKeyboardHandler,
                    public CefLoadHandler,
                    public CefRequestHandler,
                    public CefDialogHandler {
public:
    // Keeps the caller's flag, which must outlive the object, so the test can see when the last
    // reference goes.
    explicit AllHandlers(bool *deleted) : m_deleted(deleted) {}
    ~AllHandlers() override { *m_deleted = true; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    // Ignores every argument, including the disable flag passed by reference, and returns the same
    // object.
    CefRefPtr<CefResourceRequestHandler> GetResourceRequestHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                                   CefRefPtr<CefRequest>, bool, bool, const CefString &,
                                                                   bool &) override {
        return this;
    }

private:
    bool *m_deleted;
};

TEST(BrowserApi, HandlerInterfacesShareOneReferenceCount) {
    bool deleted = false;
    {
        CefRefPtr<AllHandlers> client = new AllHandlers(&deleted);
        CefRefPtr<CefLifeSpanHandler> lifeSpan = client->GetLifeSpanHandler();
        bool disable = false;
        CefRefPtr<CefResourceRequestHandler> resources =
            client->GetResourceRequestHandler(nullptr, nullptr, nullptr, true, false, CefString(), disable);
        // Three references (client, lifeSpan and resources) share one count, so it stands above
        // one.
        EXPECT_FALSE(client->HasOneRef());
        // Deriving from the render handler is not enough: its getter is not overridden and gives
        // null.
        EXPECT_EQ(nullptr, client->GetRenderHandler().get());
        // The default resource hook lets a load continue, even with every argument null.
        EXPECT_EQ(RV_CONTINUE, resources->OnBeforeResourceLoad(nullptr, nullptr, nullptr, nullptr));
    }
    // Leaving the block dropped all three references, and only then did the destructor run.
    EXPECT_TRUE(deleted);
}

TEST(BrowserApi, RequestsHeadersAndReadOnly) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL("https://a.localhost/x");
    request->SetHeaderByName("Accept", "text/html", false);
    // Header names match without regard to case, so with overwrite false the first value stays.
    request->SetHeaderByName("accept", "*/*", false);
    EXPECT_EQ("text/html", request->GetHeaderByName("ACCEPT").ToString());
    request->SetHeaderByName("accept", "*/*", true);
    EXPECT_EQ("*/*", request->GetHeaderByName("Accept").ToString());
    request->SetReadOnly(true);
    // Once read-only, the request ignores this setter, and the URL stays the first one.
    request->SetURL("https://b.localhost/");
    EXPECT_EQ("https://a.localhost/x", request->GetURL().ToString());
    // A request given no method reports GET.
    EXPECT_EQ("GET", request->GetMethod().ToString());
}

TEST(BrowserApi, WindowInfoAndRanges) {
    CefWindowInfo info;
    EXPECT_EQ(0, info.windowless_rendering_enabled);
    info.SetAsWindowless(42);
    EXPECT_EQ(1, info.windowless_rendering_enabled);
    EXPECT_EQ(42u, info.parent_window);
    // SetAsChild clears the windowless flag that SetAsWindowless set, and takes the bounds as
    // given.
    info.SetAsChild(7, CefRect(0, 0, 300, 200));
    EXPECT_EQ(0, info.windowless_rendering_enabled);
    EXPECT_EQ(CefRect(0, 0, 300, 200), info.bounds);
    EXPECT_EQ(UINT32_MAX, CefRange::InvalidRange().from);
    CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
    model->AddItem(MENU_ID_BACK, "Back");
    EXPECT_EQ(MENU_ID_BACK, model->GetCommandIdAt(0));
    // Asking for an index past the last item gives -1 rather than failing.
    EXPECT_EQ(-1, model->GetCommandIdAt(1));
}

} // namespace
