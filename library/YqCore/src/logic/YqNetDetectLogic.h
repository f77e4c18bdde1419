#pragma once

#include "YqCoreExport.h"
#include "YqSingleton.h"

#include <cstddef>
#include <vector>

class IYqNetDetect;

// The network-detection page's logic: created when the library loads with
// no detection view attached.
class YQCORE_API YqNetDetectLogic : public YqSingleton<YqNetDetectLogic> {
    friend class YqSingleton<YqNetDetectLogic>;

public:
    static YqNetDetectLogic *sm_pInstance;
    static YqNetDetectLogic *GetInstance() { return sm_pInstance; }

    size_t ViewCount() const { return m_vecViews.size(); }

private:
    YqNetDetectLogic();
    ~YqNetDetectLogic() override;

    std::vector<IYqNetDetect *> m_vecViews; // not owned
};
