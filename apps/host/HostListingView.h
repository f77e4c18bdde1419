#pragma once

#include "IYqListing.h"

// The host's course-listing page: records that it was shown.
class HostListingView : public IYqListing {
public:
    void Show() override;
    int ShowCount() const { return m_nShown; }

private:
    int m_nShown = 0;
};
