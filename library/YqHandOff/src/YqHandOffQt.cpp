// The receiving end of the hand-offs in YqHandOff.h (ThreadSanitizer builds
// only): every thread's event loop acquires the posted-events point before
// it delivers a queued meta call or a deferred delete.
#include "YqHandOff.h"

#include <QCoreApplication>
#include <QEvent>

namespace yqhandoff {

void *PostedEvents() {
    static char point;
    return &point;
}

namespace {

// Called by every notification of every thread, before the receiver sees
// the event; false lets the notification go on.
bool AcquireBeforeDelivery(void **data) {
    const auto *const event = static_cast<const QEvent *>(data[1]);
    if (event != nullptr && (event->type() == QEvent::MetaCall || event->type() == QEvent::DeferredDelete)) {
        __tsan_acquire(PostedEvents());
    }
    return false;
}

// Installed as the library is loaded, before any thread of the process can
// run an event loop.
[[maybe_unused]] const bool g_hookInstalled =
    QInternal::registerCallback(QInternal::EventNotifyCallback, AcquireBeforeDelivery);

} // namespace
} // namespace yqhandoff
