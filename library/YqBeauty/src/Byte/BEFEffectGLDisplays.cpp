/*
 * Keeps a process-wide count of users per EGLDisplay behind one mutex; Acquire raises it, and
 * Release lowers it and runs terminate only when the count reaches zero.
 */
#include "BEFEffectGLDisplays.h"

#include <map>
#include <mutex>

namespace {

std::mutex &Mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<EGLDisplay, int> &Users() {
    static std::map<EGLDisplay, int> users;
    return users;
}

} // namespace

namespace BEFEffectGLDisplays {

void Acquire(EGLDisplay display) {
    std::lock_guard<std::mutex> lock(Mutex());
    ++Users()[display];
}

bool Release(EGLDisplay display, const std::function<void()> &terminate) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Users().find(display);
    // A display with no entry counts as its own last user, so terminate still runs and true is
    // returned.
    if (it != Users().end() && --it->second > 0) {
        return false;
    }
    if (it != Users().end()) {
        Users().erase(it);
    }
    if (terminate) {
        terminate();
    }
    return true;
}

} // namespace BEFEffectGLDisplays
