#pragma once

// The application object of a render process: it is its own render-process
// handler and passes every hook on to its render delegates.

#include "YqCefAppBase.h"
#include "cef_render_process_handler.h"

#include <string>

class YqRenderApp : public YqCefAppBase, public CefRenderProcessHandler {
public:
    explicit YqRenderApp(const std::string &bridgeObjectName);

    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

    const std::string &BridgeObjectName() const { return m_bridgeObjectName; }

private:
    std::string m_bridgeObjectName;
};
