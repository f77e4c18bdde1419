#pragma once

#include "IYqView.h"
#include "YqCommonDef.h"

#include <QSize>

class YqPreviewLogic;

// A preview widget of the user-interface program as the preview logic sees
// it: attached under one key, it receives the notifications of that key.
// Every operation but Show has an empty default body.
class YQCORE_API IYqPreview : public IYqView {
public:
    IYqPreview();
    IYqPreview(const IYqPreview &) = default;
    IYqPreview &operator=(const IYqPreview &) = default;
    ~IYqPreview() override = default;

    virtual void UpdateViewState() {}
    // The courseware panel's drawing rectangle must follow the layout.
    virtual void UpdateCourseBoardRenderRect() {}
    virtual void UpdateDisplayOperateEnable(YqCommonDef::_DISPLAY_ENABLE_TYPE, bool) {}
    // The size of the courseware page the panel shows; (0, 0) without one.
    virtual QSize GetCourseSize() { return QSize(0, 0); }

    int m_eViewObject = YqCommonDef::PREVIEW_NONE; // key while attached
    YqPreviewLogic *m_pPreviewLogic = nullptr;
};
