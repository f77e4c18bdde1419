#pragma once

#include "YqCoreExport.h"
#include "YqSingleton.h"

// The preview and compositing logic of the shared scene. Created when the
// library loads; its constructor starts nothing and touches no file.
class YQCORE_API YqPreviewLogic : public YqSingleton<YqPreviewLogic> {
    friend class YqSingleton<YqPreviewLogic>;

public:
    static YqPreviewLogic *sm_pInstance;

protected:
    YqPreviewLogic();
    ~YqPreviewLogic() override;
};
