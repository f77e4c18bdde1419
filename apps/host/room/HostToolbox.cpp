/*
 * Checks the room logic's toolbox, prints its permission record and plugs in a microphone through
 * the RTC control, waiting for the view to record the notice. Toolbox asks for the tool data
 * again, waits for sigUpdateToolInfo, then polls the cached tool table until every eligible tool
 * has both icon files in the cache folder. Run performs all three steps even when an earlier one
 * fails, and the permission step is printed but not judged.
 */
#include "HostToolbox.h"

#include "HostRoomEntry.h"
#include "HostStep.h"
#include "RtcEngineControl.h"
#include "YqLiveRoomCache.h"
#include "YqRoomLogic.h"
#include "YqUtils.h"


#include <QObject>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string CacheFolder() {
    std::string folder;
    YqUtils::GetCachePath(folder);
    return folder;
}

bool IsFile(const std::string &path) {
    std::error_code ec;
    return fs::is_regular_file(fs::u8path(path), ec);
}

// Every tool with a usable tag has both icon files.
bool IconsPresent(const YqInteractiveToolCache &table, const std::string &folder) {
    for (const auto &group : table.mapToolGroups) {
        for (const auto &tool : group.second) {
            const std::string &tag = tool.second.strToolTag;
            if (YqRoomLogic::IsSafeToolTag(tag) && !tool.second.strImgUrl1x.empty() &&
                (!IsFile(folder + tag) || !IsFile(folder + tag + "_disable"))) {
                return false;
            }
        }
    }
    return true;
}

void PrintTable(const YqInteractiveToolCache &table, const std::string &folder) {
    for (const auto &group : table.mapToolGroups) {
        std::printf("[toolbox] group %d %s (%s), %zu tools\n", group.first.nIndex, group.first.strName.c_str(),
                    group.first.strNameEn.c_str(), group.second.size());
        for (const auto &tool : group.second) {
            const YqToolItem &item = tool.second;
            // Paths are built only from tags that pass IsSafeToolTag. Other tools print as missing
            // without the file system being touched.
            const bool safe = YqRoomLogic::IsSafeToolTag(item.strToolTag);
            std::printf("[toolbox]   tool %d %s %s enabled=%d guide=%d icon=%s disabled=%s\n", tool.first,
                        item.strToolTag.c_str(), item.strToolName.c_str(), item.bIsEnable ? 1 : 0, item.nGuideType,
                        safe && IsFile(folder + item.strToolTag) ? "cached" : "missing",
                        safe && IsFile(folder + item.strToolTag + "_disable") ? "cached" : "missing");
        }
    }
    // Flushes stdout so the table appears at once even when stdout is buffered.
    std::fflush(stdout);
}

} // namespace

bool HostToolbox::Run() {
    const bool toolbox = Toolbox();
    PrintPermission();
    const bool microphone = PlugMicrophone();
    return toolbox && microphone;
}

bool HostToolbox::Toolbox() {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    int updates = 0;
    QObject context;
    // The lambda holds updates by reference. Because context lives on this stack, the connection
    // ends when the function returns, so the lambda never runs after updates is gone.
    QObject::connect(room, &YqRoomLogic::sigUpdateToolInfo, &context, [&updates] { ++updates; });
    room->ParseToolData();
    const bool updated = HostRoomEntry::WaitFor([&updates] { return updates > 0; }, kWaitMs);
    const std::string folder = CacheFolder();
    // Icons are polled only once the signal has come, and count as missing otherwise.
    const bool icons =
        updated &&
        HostRoomEntry::WaitFor(
            [&folder] { return IconsPresent(YqLiveRoomCache::GetInstance()->GetInteractiveToolCache(), folder); },
            kWaitMs);
    // A copy of the table taken after the waits, used both for the counts and for the printout.
    const YqInteractiveToolCache table = YqLiveRoomCache::GetInstance()->GetInteractiveToolCache();
    size_t tools = 0;
    for (const auto &group : table.mapToolGroups) {
        tools += group.second.size();
    }
    HostStep::Print("Toolbox", std::string(updated ? "sigUpdateToolInfo" : "no sigUpdateToolInfo") + ", " +
                                   std::to_string(table.mapToolGroups.size()) + " groups, " + std::to_string(tools) +
                                   " tools, icons " + (icons ? "cached" : "missing"));
    PrintTable(table, folder);
    return updated && icons;
}

void HostToolbox::PrintPermission() {
    YqPermission permission = YqRoomLogic::GetInstance()->GetPermission();
    // Printed after InitPermission, so the line shows the record as it stands after that call.
    YqRoomLogic::GetInstance()->InitPermission(permission);
    HostStep::Print("InitPermission",
                    "eRole=" + std::to_string(permission.eRole) + " liveType=" + std::to_string(permission.liveType) +
                        " eMic=" + std::to_string(permission.eMic) + " eStream=" + std::to_string(permission.eStream) +
                        " eStage=" + std::to_string(permission.eStage) +
                        " bExtra=" + std::to_string(permission.bExtra ? 1 : 0));
}

bool HostToolbox::PlugMicrophone() {
    // Must match the view's own formatting exactly: the device type as a number, then the id and
    // the name.
    const std::string expected = "NotifyDeviceAdded(0, host-usb-mic, Host USB Mic)";
    // Counted first so that an identical earlier line cannot satisfy the wait, which needs one
    // more than before.
    const size_t before = m_view.CountOf(expected);
    RtcEngineControl::AddDevice(TXMediaDeviceTypeMic, {"Host USB Mic", "host-usb-mic", ""});
    const bool seen = m_view.WaitFor(expected, before + 1, kWaitMs);
    HostStep::Print("PlugMicrophone", seen ? expected + ", " +
                                                 std::to_string(YqRoomLogic::GetInstance()->GetMicrophoneCount()) +
                                                 " microphones"
                                           : std::string("the view heard nothing"));
    return seen;
}
