#pragma once

#include "IYqView.h"

class YqUpdateLogic;

// The update page's view.
class YQCORE_API IYqUpdate : public IYqView {
public:
    IYqUpdate() = default;
    IYqUpdate(const IYqUpdate &) = default;
    IYqUpdate &operator=(const IYqUpdate &) = default;
    ~IYqUpdate() override = default;

    YqUpdateLogic *m_pLogic = nullptr; // its update logic, not owned
};
