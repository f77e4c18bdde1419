#pragma once

#include "IYqUpdaterImpl.h"

// The desktop implementation: the client updates through its own version
// check and installer, so there is nothing to do here.
class YqWinUpdaterImpl : public IYqUpdaterImpl {
public:
    bool Init() override;
    void CheckForUpdates() override;
};
