#pragma once

#include "YqLogDef.h"

// The info line pair around every synchronous backend method: the action
// followed by "启动：" before the request, and by "结束(状态：true|false)"
// after it. Macros, so that the log prefix names the calling method.
#define YQ_BACKEND_LOG_BEGIN(action) YQ_LOG_INFO("%s启动：", action)
#define YQ_BACKEND_LOG_END(action, ok) YQ_LOG_INFO("%s结束(状态：%s)", action, (ok) ? "true" : "false")
