#pragma once

#include "IYqView.h"
#include "YqLoginLogic.h"

// The login page's view.
class YQCORE_API IYqLogin : public IYqView {
public:
    IYqLogin() = default;
    IYqLogin(const IYqLogin &) = default;
    IYqLogin &operator=(const IYqLogin &) = default;
    ~IYqLogin() override = default;

    // Whether the login has been confirmed; false while no logic is set.
    bool VerifyIsLogin() const { return m_pLogic != nullptr && YqLoginLogic::VerifyIsLogin(); }

    YqLoginLogic *m_pLogic = nullptr; // its login logic, not owned
};
