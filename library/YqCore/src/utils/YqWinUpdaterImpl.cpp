/*
 * Desktop updater hooks: Init always succeeds and CheckForUpdates does nothing.
 */
#include "YqWinUpdaterImpl.h"

bool YqWinUpdaterImpl::Init() {
    return true;
}

void YqWinUpdaterImpl::CheckForUpdates() {}
