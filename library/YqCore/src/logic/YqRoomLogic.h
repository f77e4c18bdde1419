#pragma once

#include "YqCoreExport.h"
#include "YqMessageboxModel.h"

#include <IYqRtc.h>

#include <QObject>

#include <atomic>
#include <mutex>
#include <pthread.h>

class IYqRoom;

// Room state of the live room.
enum YqEnterState : int { ENTER_STATE_NOT_ENTERED = 1, ENTER_STATE_ENTERED = 2, ENTER_STATE_LEAVING = 3 };

// Orientation of the camera picture sent to the RTC room.
enum YqVideoResolutionMode : int { VIDEO_RESOLUTION_MODE_LANDSCAPE = 0, VIDEO_RESOLUTION_MODE_PORTRAIT = 1 };

// The live-room logic. One object, created on the heap when the library
// loads and released by its owner; its constructor only resets its data and
// creates the room-state lock.
class YQCORE_API YqRoomLogic : public QObject {
    Q_OBJECT

public:
    YqRoomLogic();
    ~YqRoomLogic() override;

    static YqRoomLogic *sm_pInstance;
    static YqRoomLogic *GetInstance() { return sm_pInstance; }

    void SetView(IYqRoom *pView);
    void SetRoomState(YqEnterState state);
    YqEnterState GetRoomState() const { return static_cast<YqEnterState>(m_eRoomState.load()); }
    pthread_rwlock_t *&GetRoomStateRWLock() { return m_roomStateLock; }

    // Shows the box on the room view while the room is entered; else nothing.
    void ShowMessageBoxInfoView(const YqMessageboxModel::YqCommonMessageBoxParams &params);

    // Turns the sent camera picture upright (1) or landscape (any other
    // value): encoder orientation and capture size; a repeated mode changes
    // nothing.
    void SwitchCameraModel(YqVideoResolutionMode mode);

private:
    void ResetLogicData();

    std::atomic<int> m_eRoomState{ENTER_STATE_NOT_ENTERED};
    pthread_rwlock_t *m_roomStateLock = nullptr;
    std::atomic<IYqRoom *> m_pRoomView{nullptr};   // not owned
    std::atomic<IYqRtc *> m_pRtcInstance{nullptr}; // kept at room entry
    std::mutex m_encoderMutex;                     // the layout pass and the UI thread both switch
    RtcVideoEncoderParam m_videoEncoderParam{108, 0, 15, 550, 0, false};
};
