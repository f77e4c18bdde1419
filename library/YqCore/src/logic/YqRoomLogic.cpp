#include "YqRoomLogic.h"

#include "IYqRoom.h"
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
    YqRWLockManager::DestroyYqRWLock(m_roomStateLock);
    YQ_LOG_INFO("end...");
}

void YqRoomLogic::ResetLogicData() {
    YQ_LOG_INFO("重置RoomLogic数据开始...");
    m_eRoomState.exchange(ENTER_STATE_NOT_ENTERED);
    YQ_LOG_INFO("重置RoomLogic数据结束...");
}

void YqRoomLogic::SetView(IYqRoom *pView) {
    m_pRoomView = pView;
}

void YqRoomLogic::SetRoomState(YqEnterState state) {
    YQ_LOG_INFO("<<< [Init] Set Room Enter State [%d]", static_cast<int>(state));
    YqRWLockManager guard(m_roomStateLock, YqRWLockManager::WRITE);
    m_eRoomState.exchange(state);
}

void YqRoomLogic::ShowMessageBoxInfoView(const YqMessageboxModel::YqCommonMessageBoxParams &params) {
    IYqRoom *view = m_pRoomView;
    if (view != nullptr && m_eRoomState.load() == ENTER_STATE_ENTERED) {
        view->ShowMessageBox(params);
    }
}
