#pragma once

#include "IYqView.h"

class YqLoginLogic;

// The login page's view.
class YQCORE_API IYqLogin : public IYqView {
public:
    YqLoginLogic *m_pLogic = nullptr; // its login logic, not owned
};
