/*
 * Drives one live from start to end against the local backend. It checks the live through the
 * request counts the server recorded and the lines the recording view kept. Each wait compares
 * against a count taken just before the action, plus one, so requests and lines left from earlier
 * steps cannot satisfy it. Run scripts the backend's push-state answers and presses the live
 * button. It then waits for success, streaming permission and the quality and device requests.
 * Finally it ends or pauses the live by exit type and prints per-path request counts for the whole
 * run.
 */
#include "HostGoLive.h"

#include "BackendServer.h"
#include "HostRoomEntry.h"
#include "HostStep.h"
#include "YqLiveRoutes.h"
#include "YqRoomLogic.h"

#include <vector>

namespace {

constexpr const char *kStart = "/_qt_client/_live_client/start_live";
constexpr const char *kPushState = "/_qt_client/_live_client/v2/get_push_state";
constexpr const char *kQuality = "/_qt_client/_live_client/update_quality";
constexpr const char *kSwitchDevice = "/_qt_client/_live_client/v3/switch_device";
constexpr const char *kStop = "/_qt_client/_live_client/stop_live";
constexpr const char *kLeave = "/_qt_client/_live_client/v2/leave_room";
constexpr const char *kManualStop = "/_qt_client/_alive/client/manual_stop";

} // namespace

HostGoLive::HostGoLive(HostRoomView &view, yqbackend::BackendServer &server, yqbackend::YqLiveRouteControl &live)
    : m_view(view), m_server(server), m_live(live) {}

bool HostGoLive::WaitRequests(const std::string &path, size_t count) {
    // Count is a total for the path, not a delta. True once the server's count reaches it within
    // kWaitMs.
    return HostRoomEntry::WaitFor([&] { return m_server.CountFor(path) >= count; }, kWaitMs);
}

std::string HostGoLive::LastBody(const std::string &path) const {
    const auto requests = m_server.RequestsFor(path);
    // "(none)" when the path received no request, otherwise the body of the latest one.
    return requests.empty() ? std::string("(none)") : requests.back().strBody;
}

bool HostGoLive::Run() {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    if (room == nullptr) {
        HostStep::Print("GoLive", "failed (no room logic)");
        return false;
    }
    // With kPushOnPoll 3 the script is {0, 0, 1}: the first two polls answer 0 and the third
    // answers 1.
    std::vector<int> script(kPushOnPoll - 1, 0);
    script.push_back(1);
    m_live.SetPushScript(script);
    // before follows the order of paths, so the final report pairs each path with its own starting
    // count.
    const std::vector<const char *> paths = {kStart, kPushState, kQuality, kSwitchDevice, kStop, kLeave, kManualStop};
    std::vector<size_t> before;
    for (const char *path : paths) {
        before.push_back(m_server.CountFor(path));
    }
    const size_t starts = m_server.CountFor(kStart);
    const size_t qualities = m_server.CountFor(kQuality);
    const size_t switches = m_server.CountFor(kSwitchDevice);
    const size_t successes = m_view.CountOf("NotifyStartLiveSuccess");
    HostStep::Print("GoLive", "going live (live button, backend pushes on poll " + std::to_string(kPushOnPoll) + ")");
    // The room page's main button: outside a live it posts the start-live task.
    room->OnPermissionBtnClick();

    // The view's record counts every "NotifyStartLiveSuccess" line since it began or was cleared,
    // hence the target successes + 1.
    const bool started = m_view.WaitFor("NotifyStartLiveSuccess", successes + 1, kWaitMs);
    HostStep::Print("StartLive", std::string(started ? "ok" : "failed") + " (start_live requests " +
                                     std::to_string(m_server.CountFor(kStart) - starts) + ")");
    // The poll tells the view once the backend pushes.
    const bool streaming = HostRoomEntry::WaitFor([&] { return room->GetPermission().eStream == 1; }, kWaitMs) &&
                           m_view.WaitFor("UpdatePermission(", 1, kWaitMs) && WaitRequests(kQuality, qualities + 1) &&
                           WaitRequests(kSwitchDevice, switches + 1);
    // Streaming requires, in order, eStream 1, at least one UpdatePermission line, and one more
    // update_quality and switch_device request each. The chain stops at the first failure, and
    // each link may take up to kWaitMs.
    HostStep::Print("PushState", std::string(streaming ? "streaming" : "not streaming") + " after " +
                                     std::to_string(m_live.PollsSinceStart()) + " push-state polls");
    HostStep::Print("UpdateQuality", LastBody(kQuality));
    HostStep::Print("SwitchDevice",
                    LastBody(kSwitchDevice) + (m_view.IsMicMuted() ? " (microphone muted)" : " (microphone on)"));

    const YqExitLiveRoomType exitType = room->GetExitLiveRoomType();
    HostStep::Print("ExitLiveRoomType", std::to_string(static_cast<int>(exitType)));
    const size_t stops = m_server.CountFor(kStop);
    const size_t leaves = m_server.CountFor(kLeave);
    const size_t manualStops = m_server.CountFor(kManualStop);
    // Only the end-live exit type calls EndLive and also waits for a manual_stop request. Any
    // other type pauses and waits for stop_live and leave_room alone.
    if (exitType == EXIT_LIVE_ROOM_END_LIVE) {
        room->EndLive();
    } else {
        room->PauseLive();
    }
    const bool ended = WaitRequests(kStop, stops + 1) && WaitRequests(kLeave, leaves + 1) &&
                       (exitType != EXIT_LIVE_ROOM_END_LIVE || WaitRequests(kManualStop, manualStops + 1));
    HostStep::Print("EndLive",
                    std::string(ended ? "ended" : "failed") + " (stop_live, leave_room" +
                        (exitType == EXIT_LIVE_ROOM_END_LIVE ? ", manual_stop " + LastBody(kManualStop) : "") + ")");
    // What the backend's recorder saw of this live, by request.
    std::string seen;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string path = paths[i];
        // Each path is shown by its last segment with the requests made since Run began. For
        // example "/_qt_client/_live_client/start_live" with one request reads "start_live 1".
        seen += (i == 0 ? "" : ", ") + path.substr(path.rfind('/') + 1) + " " +
                std::to_string(m_server.CountFor(paths[i]) - before[i]);
    }
    HostStep::Print("LiveRequests", seen);
    // The quality and device requests count through streaming, and the request report does not
    // affect the result.
    return started && streaming && ended;
}
