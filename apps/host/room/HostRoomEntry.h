#pragma once

#include "HostLogWatch.h"
#include "HostRoomView.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <string>

// The room entry of the user-interface program, step by step, printing each
// step: room data, the room's IM groups (made as the platform would), the
// business manager (first entry only), the room's scenes, the room logic's
// wiring, InitRoomData, then a bounded wait for the room state 2 and the IM
// login and the self-check's code. Leave takes the way out again; the
// engine and the business manager stay for the next room. Runs on the Qt
// main thread with the backend, the engine and the log already started.
class HostRoomEntry {
public:
    explicit HostRoomEntry(HostRoomView &view);
    ~HostRoomEntry();
    HostRoomEntry(const HostRoomEntry &) = delete;
    HostRoomEntry &operator=(const HostRoomEntry &) = delete;

    // True when the room was entered and the self-check found everything.
    bool Enter();
    void Leave();

    int ScenesResult() const { return m_nScenes; }
    int CheckCode() const { return m_watch.CheckCode(); }

    // The self-check delay the host uses, and the waits' bounds.
    static constexpr int kCheckMs = 3000;
    static constexpr int kEnterWaitMs = 20000;

    // Runs the main thread's events until done() or the time is up.
    static bool WaitFor(const std::function<bool()> &done, int timeoutMs);

private:
    bool FetchRoom();
    void Wire();
    void Unwire();

    HostRoomView &m_view;
    HostLogWatch m_watch;
    int m_nScenes = -1;
    QMetaObject::Connection m_roomInfo;
    QMetaObject::Connection m_initState;
    std::unique_ptr<QObject> m_pContext;
};
