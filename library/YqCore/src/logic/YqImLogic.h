#pragma once

#include "YqCoreExport.h"
#include "YqSingleton.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

// Payload of a room IM custom message.
struct YQCORE_API YqIMCustomMsgData_t {
    std::string strFromUserId;
    std::string strFromUserName;
    std::string strFromUserAvatar;
    std::string strDestUserId;
    std::string strDestUserName;
    std::string strDestUserAvatar;
    int nConnectMode = -1;
};

// The room IM logic. Created when the library loads with an empty message
// queue and the IM login state "not logged in"; it starts no thread.
class YQCORE_API YqImLogic : public YqSingleton<YqImLogic> {
    friend class YqSingleton<YqImLogic>;

public:
    static YqImLogic *sm_pInstance;

    static constexpr int kImLoginStateLoggedOut = 3;
    int GetImLoginState() const { return m_nImLoginState; }

protected:
    YqImLogic();
    ~YqImLogic() override;

private:
    std::deque<std::string> m_msgQueue;
    std::condition_variable m_msgCondition;
    std::mutex m_msgMutex;
    std::atomic<int> m_nImLoginState{kImLoginStateLoggedOut};
};
