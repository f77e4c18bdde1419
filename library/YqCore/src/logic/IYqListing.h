#pragma once

#include "IYqView.h"

class YqListingLogic;

// The course-listing page's view.
class YQCORE_API IYqListing : public IYqView {
public:
    YqListingLogic *m_pLogic = nullptr; // its listing logic, not owned
};
