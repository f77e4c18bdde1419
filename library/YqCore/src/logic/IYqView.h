#pragma once

#include "YqCoreExport.h"

// Base of the views that the user-interface program implements and hands to
// the core library. The core keeps plain pointers and never deletes a view.
class YQCORE_API IYqView {
public:
    IYqView() = default;
    IYqView(const IYqView &) = default;
    IYqView &operator=(const IYqView &) = default;
    // Shows the view; called on the user-interface thread.
    virtual void Show() = 0;
    virtual ~IYqView() = default;
};
