#include "YqBusinessManager.h"

#include "YqBusiness.h"
#include "YqHandOff.h"
#include "YqLogDef.h"
#include "YqObsLogic.h"
#include "YqRtcCallback.h"

#include <QMetaType>

#include <thread>
#include <utility>

namespace {

// Serialises releases: two at once would destroy the object twice.
std::mutex g_releaseMutex;

} // namespace

YqBusinessManager::YqBusinessManager(QObject *parent) : QObject(parent) {
    RegisterMetaTypes();
}

void YqBusinessManager::RegisterMetaTypes() {
    // Texts travel through queued signals of the business manager.
    yqhandoff::RegisterMetaType<std::string>("std::string");
    // By name, in this order, so that every signal can be queued.
    yqhandoff::RegisterMetaType<_YqInitRoomType>("YqInitRoomType");
    yqhandoff::RegisterMetaType<_PUSH_STREAM_ERROR_TYPE>("PUSH_STREAM_ERROR_TYPE");
    yqhandoff::RegisterMetaType<_PUSH_STREAM_TYPE>("PUSH_STREAM_TYPE");
    yqhandoff::RegisterMetaType<tagDeviceType>("YqDeviceType");
    yqhandoff::RegisterMetaType<tagDeviceState>("YqDeviceState");
    yqhandoff::RegisterMetaType<YqRtcNetworkStatistics>("YqRtcNetworkStatistics");
    yqhandoff::RegisterMetaType<YqTRTCSpeedTestResult>("YqTRTCSpeedTestResult");
    yqhandoff::RegisterMetaType<YqCommonDef::tagSharedFileInfo>("YqCommonDef::SharedFileInfo");
    yqhandoff::RegisterMetaType<YqLocalStatistics>("YqLocalStatistics");
    yqhandoff::RegisterMetaType<QVector<YqLocalStatistics>>("QVector<YqLocalStatistics>");
    yqhandoff::RegisterMetaType<YqRemoteStatistics>("YqRemoteStatistics");
    yqhandoff::RegisterMetaType<QVector<YqRemoteStatistics>>("QVector<YqRemoteStatistics>");
    // The two volume signals carry uint32_t, a name Qt does not know by itself.
    yqhandoff::RegisterMetaType<uint32_t>("uint32_t");
}

YqBusinessManager::~YqBusinessManager() {
    // 1. No RTC event may arrive once the queues and the room logic start to
    //    go: leaving the wrapper waits for an event in flight.
    if (m_pRtcCallback) {
        m_pRtcCallback->Unregister();
    }
    // 2. The queues, before the room logic whose lock their tasks take.
    StopQueues();
    // 3.-5. The logic objects taken over in Init, then the router.
    m_pRoomLogic.reset();
    m_pObsLogic.reset();
    m_pRtcCallback.reset();
}

void YqBusinessManager::StopQueues() {
    // Tasks of the queues still running post to each other: once the members
    // are null such posts drop their task, and a post that read a member
    // before is waited for, so that no post reaches a deleted queue.
    std::unique_ptr<YqBusiness> im(m_pImBusiness.exchange(nullptr));
    std::unique_ptr<YqBusiness> rtc(m_pRtcBusiness.exchange(nullptr));
    std::unique_ptr<YqBusiness> obs(m_pObsBusiness.exchange(nullptr));
    std::unique_ptr<YqBusiness> logic(m_pLogicBusiness.exchange(nullptr));
    while (m_nPostsInFlight.load() != 0) {
        std::this_thread::yield();
    }
    im.reset();
    rtc.reset();
    obs.reset();
    logic.reset();
}

void YqBusinessManager::ReleaseInstance() {
    YQ_LOG_INFO("start...");
    if (YqBusiness::OnAnyWorkerThread()) {
        // Stopping the queues would join this very thread.
        YQ_LOG_ERROR("ReleaseInstance refused: called on a business queue's worker thread");
        YQ_LOG_INFO("end...");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_releaseMutex);
        if (YqBusinessManager *instance = sm_pInstance.load()) {
            delete instance;
            sm_pInstance = nullptr;
        }
    }
    YQ_LOG_INFO("end...");
}

void YqBusinessManager::Init(uint64_t) {
    YQ_LOG_INFO("start...");
    std::lock_guard<std::mutex> lock(m_initMutex);
    if (m_pRtcCallback) {
        // A second take-over would delete the same logic objects twice.
        YQ_LOG_ERROR("already initialised");
        YQ_LOG_INFO("end...");
        return;
    }
    m_pRoomLogic.reset(YqRoomLogic::GetInstance());
    m_pObsLogic.reset(YqObsLogic::GetInstance());
    m_pRtcCallback = std::make_unique<YqRtcCallback>();
    m_pLogicBusiness = new YqBusiness(YqBusiness::KIND_LOGIC);
    m_pObsBusiness = new YqBusiness(YqBusiness::KIND_OBS);
    m_pRtcBusiness = new YqBusiness(YqBusiness::KIND_RTC);
    m_pImBusiness = new YqBusiness(YqBusiness::KIND_IM);
    YQ_LOG_INFO("end...");
}

void YqBusinessManager::Post(const std::atomic<YqBusiness *> &queue, std::function<void()> task, const char *name,
                             YqCommonDef::TaskExecType type) {
    ++m_nPostsInFlight;
    if (YqBusiness *business = queue.load()) {
        business->CommitExecuteTask(std::move(task), name, type);
    }
    --m_nPostsInFlight;
    // Without a queue the callable goes with this frame, unrun.
}

void YqBusinessManager::AddRoomExecuteTask(std::function<void()> task, const char *name,
                                           YqCommonDef::TaskExecType type) {
    Post(m_pLogicBusiness, std::move(task), name, type);
}

void YqBusinessManager::AddOBSExecuteTask(std::function<void()> task, const char *name,
                                          YqCommonDef::TaskExecType type) {
    Post(m_pObsBusiness, std::move(task), name, type);
}

void YqBusinessManager::AddRtcExecuteTask(std::function<void()> task, const char *name,
                                          YqCommonDef::TaskExecType type) {
    Post(m_pRtcBusiness, std::move(task), name, type);
}

void YqBusinessManager::AddImExecuteTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type) {
    Post(m_pImBusiness, std::move(task), name, type);
}

void YqBusinessManager::UpdateStreamStatisticsState(_PUSH_STREAM_ERROR_TYPE type, int state, bool flag) {
    AddRtcExecuteTask(
        [this, type, state, flag] {
            YqRtcCallback *router = m_pRtcCallback.get();
            YqStreamStatistics *watch = router != nullptr ? router->StreamWatch(type) : nullptr;
            if (watch == nullptr) {
                return;
            }
            if (state == 1) {
                watch->SetMuted(flag);
            } else if (state == 2) {
                watch->SetCheckEnabled(flag);
            }
        },
        "", YqCommonDef::TASK_EXEC_ALWAYS);
}
