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

// The steps of the room initialisation (Qt meta type "YqInitRoomType").
enum _YqInitRoomType : int { INIT_ROOM_BACKEND = 0, INIT_ROOM_RTC = 1, INIT_ROOM_IM = 2 };
typedef _YqInitRoomType YqInitRoomType;

// Orientation of the camera picture sent to the RTC room.
enum YqVideoResolutionMode : int { VIDEO_RESOLUTION_MODE_LANDSCAPE = 0, VIDEO_RESOLUTION_MODE_PORTRAIT = 1 };

// The live-room logic. One object, created on the heap when the library
// loads; from YqBusinessManager::Init the business manager owns it and
// deletes it at release, after which GetInstance returns null. Its
// constructor only resets its data and creates the room-state lock.
class YQCORE_API YqRoomLogic : public QObject {
    Q_OBJECT

public:
    YqRoomLogic();
    ~YqRoomLogic() override;

    static std::atomic<YqRoomLogic *> sm_pInstance;
    static YqRoomLogic *GetInstance() { return sm_pInstance.load(); }

    void SetView(IYqRoom *pView);
    // Stores any state under the write side of the room-state lock, so it
    // waits for every running room-bound task. Refused (error line, nothing
    // stored) on a thread that runs a room-bound task: it would wait for itself.
    void SetRoomState(YqEnterState state);
    YqEnterState GetRoomState() const { return static_cast<YqEnterState>(m_eRoomState.load()); }
    pthread_rwlock_t *&GetRoomStateRWLock() { return m_roomStateLock; }
    // The state a SetRoomState is waiting to store, 0 when none. Long
    // room-bound tasks check it between their blocking steps and give up
    // early, so that a waiting writer is not held for long.
    int PendingRoomState() const { return m_nPendingRoomState.load(); }

    // Shows the box on the room view while the room is entered; else nothing.
    void ShowMessageBoxInfoView(const YqMessageboxModel::YqCommonMessageBoxParams &params);

    // Turns the sent camera picture upright (1) or landscape (any other
    // value): encoder orientation and capture size; a repeated mode changes
    // nothing.
    void SwitchCameraModel(YqVideoResolutionMode mode);

private:
    void ResetLogicData();
    // Cancels the room's timers and waits for a running timer task; their
    // tasks may take the room-state lock.
    void StopTimers();

    std::atomic<int> m_eRoomState{ENTER_STATE_NOT_ENTERED};
    std::atomic<int> m_nPendingRoomState{0};
    pthread_rwlock_t *m_roomStateLock = nullptr;
    std::atomic<IYqRoom *> m_pRoomView{nullptr};   // not owned
    std::atomic<IYqRtc *> m_pRtcInstance{nullptr}; // kept at room entry
    std::mutex m_encoderMutex;                     // the layout pass and the UI thread both switch
    RtcVideoEncoderParam m_videoEncoderParam{108, 0, 15, 550, 0, false};
};
