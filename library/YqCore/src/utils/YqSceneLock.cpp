#include "YqSceneLock.h"

#include <map>
#include <memory>

namespace {

// One mutex per scene name, kept for the life of the process: every room
// makes the same few scenes again under the same names, so the map stays
// small, and no lock goes away while a thread may be waiting for it.
std::recursive_mutex &SceneMutex(const std::string &sceneName) {
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::recursive_mutex>> registry;
    std::lock_guard<std::mutex> lock(registryMutex);
    std::unique_ptr<std::recursive_mutex> &entry = registry[sceneName];
    if (!entry) {
        entry = std::make_unique<std::recursive_mutex>();
    }
    return *entry;
}

} // namespace

YqSceneLock::YqSceneLock(const std::string &sceneName) : m_guard(SceneMutex(sceneName)) {}

YqSceneLock::~YqSceneLock() = default;
