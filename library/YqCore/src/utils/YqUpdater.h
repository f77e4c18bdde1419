#pragma once

#include "YqCoreExport.h"
#include "YqSingleton.h"

#include <memory>

class IYqUpdaterImpl;

// The updater facade over the platform's updater implementation.
class YQCORE_API YqUpdater : public YqSingleton<YqUpdater> {
    friend class YqSingleton<YqUpdater>;

public:
    bool Init();
    void CheckForUpdates();

protected:
    YqUpdater();
    ~YqUpdater() override;

private:
    std::unique_ptr<IYqUpdaterImpl> m_pImpl;
};
