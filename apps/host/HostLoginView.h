#pragma once

#include "IYqLogin.h"

// The host's login page: records that it was shown.
class HostLoginView : public IYqLogin {
public:
    void Show() override;
    int ShowCount() const { return m_nShown; }

private:
    int m_nShown = 0;
};
