// Stand-in for the user-interface program: drives the core library the way
// the real program does, printing each step and its result.
#include "Cache.h"
#include "YqLog.h"
#include "YqLogDef.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <cstdio>
#include <string>

int main() {
    char *folder = os_get_config_path_ptr("Mivora/log");
    const bool made = folder != nullptr && os_mkdirs(folder) != MKDIR_ERROR;
    std::printf("log folder: %s (%s)\n", folder != nullptr ? folder : "?", made ? "ready" : "failed");

    YqLog::GetInstance()->Init("");
    std::string current;
    std::string last;
    YqLog::GetInstance()->GetCurrentLog(current);
    YqLog::GetInstance()->GetLastLog(last);
    Cache::GetInstance()->Set("YqRequestParamCache.strCV", std::string("host"));
    YQ_LOG_INFO("host started, store: %s", Cache::GetInstance()->Dump("YqRequestParamCache.").c_str());
    std::printf("log file: %s/%s\nprevious log: %s\n", folder != nullptr ? folder : "?", current.c_str(),
                last.empty() ? "(none)" : last.c_str());
    YqLog::GetInstance()->Release();
    bfree(folder);
    return made ? 0 : 1;
}
