#pragma once

#include <string>

// What the backend said about the welcome window.
struct YqWelcomeCache {
    bool bIsAvailable = true;
    int nUploadLogSwitch = 0;
    std::string strChinese;
    std::string strEnglish;
};
