#pragma once

#include "YqCoreExport.h"

#include <string>

// The login page's logic. So far only the state that exists from library
// load on: the token or state of a pending QR-code login.
class YQCORE_API YqLoginLogic {
public:
    static std::string m_strToken;
};
