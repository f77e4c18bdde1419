/*
 * Maps engine names used elsewhere (source ids and graphics modules) to their counterparts on this
 * platform. Names without an entry pass through unchanged. It also builds the folders the engine
 * loads modules and data from. The system module folder and data pattern come from compile-time
 * install settings, while the program's plug-in and data folders are resolved at run time beside
 * the executable through ExecutableRelative. IsPluginFileName then filters the files found in that
 * plug-in folder.
 */
#include "YqObsPlatform.h"

#include <obsconfig.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <filesystem>
#include <map>

namespace {

// Original id -> id on this platform (see the platform notes of the project).
const std::map<std::string, std::string> kSourceIds = {
    {"wasapi_output_capture", "pulse_output_capture"},
    {"wasapi_input_capture", "pulse_input_capture"},
    {"dshow_input", "v4l2_input"},
    {"monitor_capture", "xshm_input"},
    {"window_capture", "xcomposite_input"},
};

const std::map<std::string, std::string> kGraphicsModules = {
    {"libobs-opengl.dll", "libobs-opengl"},
};

// Resolves a path relative to the executable's folder and normalises it lexically, so
// "bin/../data" collapses to "data" under the same root. An empty string means the engine could
// not resolve the path. The buffer comes from the engine's allocator, which is why it is released
// with bfree after being copied into result.
std::string ExecutableRelative(const char *name) {
    char *path = os_get_executable_path_ptr(name);
    if (path == nullptr) {
        return std::string();
    }
    std::string result = std::filesystem::path(path).lexically_normal().string();
    bfree(path);
    // A folder keeps no trailing separator, so callers can join with "/".
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

} // namespace

std::string YqObsPlatform::SourceId(const std::string &originalId) {
    const auto it = kSourceIds.find(originalId);
    // A miss returns the input, so "image_source" stays "image_source".
    return it != kSourceIds.end() ? it->second : originalId;
}

std::string YqObsPlatform::GraphicsModule(const std::string &originalModule) {
    const auto it = kGraphicsModules.find(originalModule);
    return it != kGraphicsModules.end() ? it->second : originalModule;
}

const std::vector<std::string> &YqObsPlatform::SystemModules() {
    // image_source; ffmpeg_source; xshm_input and xcomposite_input (screen and
    // window capture); text_ft2_source; pulse input and output capture;
    // fade_transition; v4l2_input (cameras).
    static const std::vector<std::string> modules = {"image-source",   "obs-ffmpeg",       "linux-capture",
                                                     "text-freetype2", "linux-pulseaudio", "obs-transitions",
                                                     "linux-v4l2"};
    return modules;
}

std::string YqObsPlatform::SystemModuleFolder() {
    // Plain concatenation with no separator inserted between the prefix and the destination.
    return std::string(OBS_INSTALL_PREFIX) + OBS_PLUGIN_DESTINATION;
}

std::string YqObsPlatform::SystemModuleDataPath() {
    return std::string(OBS_INSTALL_PREFIX) + OBS_DATA_PATH + "/obs-plugins/%module%";
}

std::string YqObsPlatform::ProgramPluginFolder() {
    return ExecutableRelative(".");
}

std::string YqObsPlatform::ProgramDataFolder() {
    return ExecutableRelative("../data");
}

bool YqObsPlatform::IsPluginFileName(const std::string &fileName) {
    const std::string ext = ".so";
    // Example: "image-source.so" passes; "libobs.so" fails on the "lib" prefix, which rfind(…, 0)
    // tests only at position 0. ".so" alone fails because the name must be longer than the
    // extension.
    return fileName.size() > ext.size() && fileName.compare(fileName.size() - ext.size(), ext.size(), ext) == 0 &&
           fileName.rfind("lib", 0) != 0;
}
