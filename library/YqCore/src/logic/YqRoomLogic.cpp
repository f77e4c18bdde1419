#include "YqRoomLogic.h"

#include "IYqRoom.h"
#include "YqBusiness.h"
#include "YqLogDef.h"
#include "YqRWLockManager.h"

YqRoomLogic::YqRoomLogic() : QObject(nullptr) {
    YQ_LOG_INFO("start...");
    ResetLogicData();
    YqRWLockManager::InitYqRWLock(m_roomStateLock);
    YQ_LOG_INFO("end...");
}

YqRoomLogic::~YqRoomLogic() {
    YQ_LOG_INFO("start...");
    // Late callers (timer tasks, other threads) find no instance from here on.
    YqRoomLogic *self = this;
    sm_pInstance.compare_exchange_strong(self, nullptr);
    // Timer tasks may still take the lock: stop them before it goes.
    StopTimers();
    YqRWLockManager::DestroyYqRWLock(m_roomStateLock);
    YQ_LOG_INFO("end...");
}

void YqRoomLogic::ResetLogicData() {
    YQ_LOG_INFO("重置RoomLogic数据开始...");
    StopTimers();
    m_eRoomState.exchange(ENTER_STATE_NOT_ENTERED);
    YQ_LOG_INFO("重置RoomLogic数据结束...");
}

void YqRoomLogic::StopTimers() {
    // The room has no timer of its own yet.
}

void YqRoomLogic::SetView(IYqRoom *pView) {
    m_pRoomView = pView;
}

void YqRoomLogic::SetRoomState(YqEnterState state) {
    YQ_LOG_INFO("<<< [Init] Set Room Enter State [%d]", static_cast<int>(state));
    if (YqBusiness::HoldsRoomStateReadSide()) {
        // The write side would wait for the read side this thread holds.
        YQ_LOG_ERROR("<<< [Init] Set Room Enter State [%d] refused: called from a room-bound task",
                     static_cast<int>(state));
        return;
    }
    m_nPendingRoomState.store(state);
    {
        YqRWLockManager guard(m_roomStateLock, YqRWLockManager::WRITE);
        m_eRoomState.exchange(state);
    }
    // Another writer may have published its own state meanwhile: keep it.
    int pending = state;
    m_nPendingRoomState.compare_exchange_strong(pending, 0);
}

void YqRoomLogic::ShowMessageBoxInfoView(const YqMessageboxModel::YqCommonMessageBoxParams &params) {
    IYqRoom *view = m_pRoomView;
    if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
        view->ShowMessageBox(params);
    }
}
