#include "YqListingLogic.h"

#include "YqCommonCache.h"
#include "YqLogDef.h"
#include "YqNetworkManager.h"

#include <algorithm>

YqListingLogic::YqListingLogic() : QObject(nullptr) {}

YqListingLogic::~YqListingLogic() = default;

void YqListingLogic::Attach(IYqListing *pView) {
    m_vecViews.push_back(pView);
}

void YqListingLogic::Detach(IYqListing *pView) {
    m_vecViews.erase(std::remove(m_vecViews.begin(), m_vecViews.end(), pView), m_vecViews.end());
}

void YqListingLogic::Logout() {
    YQ_LOG_INFO("<<<[Logout] 用户登出开始");
    YqNetworkManager::GetInstance()->Logout();
    YqCommonCache::GetInstance()->ClearLoginCache();
}

bool YqListingLogic::OpenSetting() {
    return true;
}

bool YqListingLogic::OpenFileDesk() {
    return true;
}
