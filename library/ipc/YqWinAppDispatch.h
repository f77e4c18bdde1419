#pragma once

#include "YqCom.h"
#include "YqOsInstanceLock.h"

#include <memory>

namespace YqCom {

// The single-instance lock of the guard service and the start of a helper
// program that lies next to the running program.
class YqWinAppDispatch : public IYqAppDispatch {
public:
    YqWinAppDispatch() = default;
    ~YqWinAppDispatch() override;

    void *AcquireSingleInstance() override;
    void Release() override;
    void Reserved() override {}
    void StartProcess(const char *programFileName) override;

private:
    std::unique_ptr<yqos::YqOsInstanceLock> m_pMutex; // null until acquired
};

} // namespace YqCom
