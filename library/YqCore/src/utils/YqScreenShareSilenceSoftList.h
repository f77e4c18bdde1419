#pragma once

#include "YqCoreExport.h"

#include <json11.hpp>

// The programs that are silenced while the screen is shared, as the backend
// lists them; kept in "YqScreenShareSilenceSoftList.jsonSoftList" for the
// user-interface program.
class YQCORE_API YqScreenShareSilenceSoftList {
public:
    static void SetSoftList(const json11::Json &softList);
};
