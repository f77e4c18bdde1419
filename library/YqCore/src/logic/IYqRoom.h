#pragma once

#include "IYqView.h"
#include "YqMessageboxModel.h"

// The room page's view. Only the operations the core calls so far are here;
// the room logic adds the rest.
class YQCORE_API IYqRoom : public IYqView {
public:
    virtual void ShowMessageBox(const YqMessageboxModel::YqCommonMessageBoxParams &params) = 0;
};
