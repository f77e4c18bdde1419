#pragma once

#include "YqCoreExport.h"

#include <QObject>

#include <vector>

class IYqListing;

// The course-listing page's logic: its views and the log-out.
class YQCORE_API YqListingLogic : public QObject {
    Q_OBJECT

public:
    YqListingLogic();
    ~YqListingLogic() override;

    // Appends the view (null and duplicates too).
    void Attach(IYqListing *pView);
    // Removes every entry equal to the view.
    void Detach(IYqListing *pView);
    // Gives the token up at the backend and deletes the saved login record
    // at once, without waiting for the backend's answer.
    void Logout();
    bool OpenSetting();
    bool OpenFileDesk();

    size_t ViewCount() const { return m_vecViews.size(); }

private:
    std::vector<IYqListing *> m_vecViews; // not owned
};
