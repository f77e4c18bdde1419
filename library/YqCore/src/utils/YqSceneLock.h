#pragma once

#include <mutex>
#include <string>

// Holds the lock of one engine scene, found by the scene's name, for its
// lifetime. The engine does not keep an item that one thread removes apart
// from another thread that still moves, sizes or crops it (the item is
// unlinked or freed under that work), so whatever takes items out of a scene
// or puts them in through the engine helper, and the scene manager's item
// work and layout passes, hold this lock. It is recursive: a manager
// operation adds and removes items through the helper while it holds it.
// Whoever holds it waits for no thread that could be waiting for it.
class YqSceneLock {
public:
    explicit YqSceneLock(const std::string &sceneName);
    ~YqSceneLock();
    YqSceneLock(const YqSceneLock &) = delete;
    YqSceneLock &operator=(const YqSceneLock &) = delete;

private:
    std::lock_guard<std::recursive_mutex> m_guard;
};
