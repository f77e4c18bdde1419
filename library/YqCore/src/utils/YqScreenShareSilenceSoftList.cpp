/*
 * Stores the backend's list of programs to silence during screen sharing in the shared cache, then
 * logs it.
 */
#include "YqScreenShareSilenceSoftList.h"

#include "Cache.h"
#include "YqLogDef.h"

namespace {
constexpr const char *kSoftListKey = "YqScreenShareSilenceSoftList.jsonSoftList";
}

void YqScreenShareSilenceSoftList::SetSoftList(const json11::Json &softList) {
    Cache::GetInstance()->Set(kSoftListKey, softList);
    YQ_LOG_INFO("soft list: %s", softList.dump().c_str());
}
