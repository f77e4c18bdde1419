#pragma once

#include "HostRoomView.h"

// The room page's steps after room entry, printed one by one: the toolbox
// asked again and printed with its groups, tools and cached icons once
// sigUpdateToolInfo came and the icon downloads ran; the permission record
// derived by InitPermission; a microphone plugged in through the RTC
// stand-in, seen by the view; and the live button pressed, with what the
// press posted. Runs on the Qt main thread inside an entered room.
class HostToolbox {
public:
    explicit HostToolbox(HostRoomView &view) : m_view(view) {}
    HostToolbox(const HostToolbox &) = delete;
    HostToolbox &operator=(const HostToolbox &) = delete;

    // True when every step did what it should.
    bool Run();

    static constexpr int kWaitMs = 20000;

private:
    bool Toolbox();
    void PrintPermission();
    bool PlugMicrophone();

    HostRoomView &m_view;
};
