#pragma once

#include <QMetaObject>

#include <atomic>
#include <memory>
#include <string>

class QObject;

// The room's media as the user-interface program sees it once the room is
// entered: the own camera and a remote teacher on the connect-mic list (the
// RTC stand-in scripts the teacher) in the shared scene, the frame sizes that
// reach both stream sources, and the health signals of the business manager
// (network quality, statistics, push-stream errors and recoveries), each
// printed as a step. Runs on the Qt main thread inside an entered room.
class HostRoomMedia {
public:
    HostRoomMedia();
    ~HostRoomMedia();
    HostRoomMedia(const HostRoomMedia &) = delete;
    HostRoomMedia &operator=(const HostRoomMedia &) = delete;

    // True when frames reached both cameras and the health signals came.
    bool Run();

    static constexpr const char *kRemoteTeacher = "teacher-remote-1";
    static constexpr int kWaitMs = 20000;

private:
    void Wire();

    std::unique_ptr<QObject> m_pContext;
    int m_nQuality = 0;
    int m_nStatistics = 0;
    int m_nNotGood = 0;
    int m_nErrors = 0;
    int m_nRecoveries = 0;
};
