/*
 * Declares the render-process application and the delegate interface it forwards to. YqRenderApp
 * is both the application and its own render-process handler, and it keeps the bridge object name
 * and a set of reference-counted delegates. Each RenderDelegate operation mirrors one handler hook
 * with the application added in front. Every default does nothing, so a delegate overrides only
 * the hooks it needs.
 */
#pragma once

// The application object of a render process: it is its own render-process
// handler and passes every hook on to its render delegates.

#include "YqCefAppBase.h"
#include "cef_render_process_handler.h"

#include <set>
#include <string>

// Derives from YqCefAppBase for the application side and from CefRenderProcessHandler for the
// hooks; the engine reaches the hooks through GetRenderProcessHandler.
class YqRenderApp : public YqCefAppBase, public CefRenderProcessHandler {
public:
    // One operation per render-process hook; the application comes first.
    class RenderDelegate : public virtual CefBaseRefCounted {
    public:
        virtual void OnWebKitInitialized(CefRefPtr<YqRenderApp> app) { (void)app; }
        virtual void OnBrowserCreated(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefDictionaryValue> extraInfo) {
            (void)app, (void)browser, (void)extraInfo;
        }
        virtual void OnBrowserDestroyed(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser) {
            (void)app, (void)browser;
        }
        // Null means this delegate has no handler, and the application goes on to the next
        // delegate.
        virtual CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<YqRenderApp> app) {
            (void)app;
            return nullptr;
        }
        virtual void OnContextCreated(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
            (void)app, (void)browser, (void)frame, (void)context;
        }
        virtual void OnContextReleased(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser,
                                       CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) {
            (void)app, (void)browser, (void)frame, (void)context;
        }
        virtual void OnUncaughtException(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser,
                                         CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                                         CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stackTrace) {
            (void)app, (void)browser, (void)frame, (void)context, (void)exception, (void)stackTrace;
        }
        virtual void OnFocusedNodeChanged(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser,
                                          CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node) {
            (void)app, (void)browser, (void)frame, (void)node;
        }
        // Returning false leaves the message to the next delegate; true ends the search.
        virtual bool OnProcessMessageReceived(CefRefPtr<YqRenderApp> app, CefRefPtr<CefBrowser> browser,
                                              CefRefPtr<CefFrame> frame, cef_process_id_t sourceProcess,
                                              CefRefPtr<CefProcessMessage> message) {
            (void)app, (void)browser, (void)frame, (void)sourceProcess, (void)message;
            return false;
        }
    };

    // Ordered by identity; each delegate once.
    using RenderDelegateSet = std::set<CefRefPtr<RenderDelegate>>;

    // Registers the default render delegate, made with the bridge object name.
    explicit YqRenderApp(const std::string &bridgeObjectName);

    // Returning this makes the engine call the overrides below on this same object.
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

    void OnWebKitInitialized() override;
    void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) override;
    void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
    // The first non-null handler among the delegates, or null.
    CefRefPtr<CefLoadHandler> GetLoadHandler() override;
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                             CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stackTrace) override;
    void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefDOMNode> node) override;
    // True once any delegate handles the message.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_process_id_t sourceProcess, CefRefPtr<CefProcessMessage> message) override;

    // The reference stays valid as long as the application does.
    const std::string &BridgeObjectName() const { return m_bridgeObjectName; }

private:
    // Declared before m_delegates and set in the initializer list, so it is ready when the
    // constructor body creates the delegates.
    std::string m_bridgeObjectName;
    // std::set drops a second copy of a pointer it already holds, so a delegate is called at most
    // once per hook.
    RenderDelegateSet m_delegates;
};
