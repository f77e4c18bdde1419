/*
 * Reads the child's kind from its "type" switch, logging the raw value before mapping "renderer"
 * to 1 and anything else to 2.
 */
#include "YqCefAppBase.h"

#include "cef_log.h"

int YqCefAppBase::GetProcessType(const CefRefPtr<CefCommandLine> &commandLine, std::string &typeName) {
    if (!commandLine || !commandLine->HasSwitch("type")) {
        return 0;
    }
    typeName = commandLine->GetSwitchValue("type").ToString();
    LOG(INFO) << "YqCefAppBase::GetProcessType process type parameter is:" << typeName;
    return typeName == "renderer" ? 1 : 2;
}
