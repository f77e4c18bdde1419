#pragma once

#include "IYqView.h"

class YqListingLogic;

// The course-listing page's view.
class YQCORE_API IYqListing : public IYqView {
public:
    IYqListing() = default;
    IYqListing(const IYqListing &) = default;
    IYqListing &operator=(const IYqListing &) = default;
    ~IYqListing() override = default;

    YqListingLogic *m_pLogic = nullptr; // its listing logic, not owned
};
