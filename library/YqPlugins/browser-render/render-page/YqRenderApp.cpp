#include "YqRenderApp.h"

YqRenderApp::YqRenderApp(const std::string &bridgeObjectName) : m_bridgeObjectName(bridgeObjectName) {}
