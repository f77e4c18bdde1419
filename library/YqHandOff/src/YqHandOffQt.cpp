// The receiving end of the hand-offs in YqHandOff.h (ThreadSanitizer builds
// only): every thread's event loop acquires its own queue point before it
// delivers a queued meta call or a deferred delete, and the address of each
// argument copy a queued meta call carries.
#include "YqHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <private/qobject_p.h>

namespace yqhandoff {

// One byte into the thread's object: an address no other mark uses (a mark
// on the object itself stays apart) that lives and dies with the thread.
void *QueuePoint(const QThread *thread) {
    if (thread == nullptr) {
        return nullptr;
    }
    return const_cast<char *>(reinterpret_cast<const char *>(thread)) + 1;
}

namespace {

// The copies Qt made of a queued call's arguments on the sending thread. Qt
// keeps the argument pointers and then their types in one block, so the
// types start where the arguments end; the first slot is the return value.
// A blocking call's arguments are the caller's own and the block is empty.
void AcquireArguments(const QEvent &event) {
    const auto *const call = dynamic_cast<const QMetaCallEvent *>(&event);
    if (call == nullptr || call->args() == nullptr) {
        return;
    }
    const auto *const end = reinterpret_cast<const void *const *>(call->types());
    for (const void *const *arg = call->args() + 1; arg < end; ++arg) {
        if (*arg != nullptr) {
            __tsan_acquire(const_cast<void *>(*arg));
        }
    }
}

// Called by every notification of every thread, before the receiver sees
// the event; false lets the notification go on. Nothing here takes a lock
// or an ordered atomic the sanitizer sees: that would order every thread
// passing through after every other.
bool AcquireBeforeDelivery(void **data) {
    const auto *const event = static_cast<const QEvent *>(data[1]);
    if (event == nullptr || (event->type() != QEvent::MetaCall && event->type() != QEvent::DeferredDelete)) {
        return false;
    }
    if (void *const point = QueuePoint(QThread::currentThread())) {
        __tsan_acquire(point);
    }
    if (event->type() == QEvent::MetaCall) {
        AcquireArguments(*event);
    }
    return false;
}

// Installed as the library is loaded, before any thread of the process can
// run an event loop.
[[maybe_unused]] const bool g_hookInstalled =
    QInternal::registerCallback(QInternal::EventNotifyCallback, AcquireBeforeDelivery);

} // namespace
} // namespace yqhandoff
