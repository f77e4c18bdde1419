#include "YqOsSettingsPage.h"

#include <mutex>

namespace yqos {

namespace {

struct OpenerSlot {
    std::mutex mutex;
    SettingsPageOpener opener;
};

OpenerSlot &Slot() {
    static OpenerSlot slot;
    return slot;
}

} // namespace

bool OpenSettingsPage(const std::string &page) {
    SettingsPageOpener opener;
    {
        std::lock_guard<std::mutex> lock(Slot().mutex);
        opener = Slot().opener;
    }
    // The opener runs outside the lock: it may install another one.
    return opener ? opener(page) : false;
}

void SetSettingsPageOpener(SettingsPageOpener opener) {
    std::lock_guard<std::mutex> lock(Slot().mutex);
    Slot().opener = std::move(opener);
}

} // namespace yqos
