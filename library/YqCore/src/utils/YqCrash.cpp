/*
 * Stores the dump folder and a callback pointer for later retrieval.
 */
#include "YqCrash.h"

YqCrash::~YqCrash() {
    m_pCallback = nullptr;
}

void YqCrash::SetCallback(YqDumpCallback *pCallback) {
    m_pCallback = pCallback;
}

void YqCrash::Start(const char *szCrashDir) {
    m_strCrashDir = szCrashDir != nullptr ? szCrashDir : "";
}
