#pragma once

// Hand-offs between threads that Qt orders with locks ThreadSanitizer cannot
// see. Qt is not built for the sanitizer: the locks behind its event queues
// (queued signals, invokeMethod, deleteLater) are futexes inside an
// uninstrumented library, so what one thread writes before such a hand-off
// and another reads after it looks unsynchronised to the sanitizer. In a
// ThreadSanitizer build this library marks those edges; in any other build
// the macros are empty and RegisterMetaType is qRegisterMetaType.
//
// The edges, none of them shared by the whole process:
// - every thread has a queue point; YQ_HANDOFF_POST(receiver) releases the
//   point of the thread the receiver lives in, before a post whose arguments
//   Qt copies itself (its own types), so that what the poster wrote before
//   it is seen there;
// - a thread's event loop acquires its own queue point before it delivers a
//   queued meta call or a deferred delete (the library installs that when it
//   is loaded);
// - a copy of a type registered through RegisterMetaType (the copies Qt makes
//   of a queued signal's arguments on the emitting thread) releases the
//   copy's own address once made; the delivery of a queued meta call acquires
//   the address of each argument copy it carries, and a copy's destruction
//   acquires its own address.
// - a functor connected through CrossThreadSlot releases its own address
//   after each call and acquires it when destroyed: Qt may destroy a
//   disconnected slot on the thread that next emits or disconnects on the
//   sender, after the receiver's thread called it, ordered by Qt's own
//   reference count on the slot.
// YQ_HANDOFF_RELEASE / YQ_HANDOFF_ACQUIRE pair up other hand-offs on one
// address. A thread's point orders its event loop after every earlier post
// to it, a little more than one post promises, and nothing on other threads.
// An object moved to another thread between a marked post and its delivery
// loses that post's edge.

#include <QByteArray>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define YQ_HANDOFF_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define YQ_HANDOFF_TSAN 1
#endif
#endif

#if defined(YQ_HANDOFF_TSAN)

#include <sanitizer/tsan_interface.h>

namespace yqhandoff {

// The queue point of a thread; null for none.
__attribute__((visibility("default"))) void *QueuePoint(const QThread *thread);

// Marks a post to receiver: what this thread wrote so far is seen by the
// event loop of the receiver's thread.
inline void MarkPost(const QObject *receiver) {
    if (void *const point = QueuePoint(receiver != nullptr ? receiver->thread() : nullptr)) {
        __tsan_release(point);
    }
}

namespace detail {

inline void *Address(const volatile void *p) {
    return const_cast<void *>(p);
}

template <typename T> void *Construct(void *where, const void *copy) {
    void *const made = QtMetaTypePrivate::QMetaTypeFunctionHelper<T>::Construct(where, copy);
    __tsan_release(made);
    return made;
}

template <typename T> void Destruct(void *t) {
    __tsan_acquire(t);
    QtMetaTypePrivate::QMetaTypeFunctionHelper<T>::Destruct(t);
}

} // namespace detail
} // namespace yqhandoff

#define YQ_HANDOFF_RELEASE(addr) __tsan_release(::yqhandoff::detail::Address(addr))
#define YQ_HANDOFF_ACQUIRE(addr) __tsan_acquire(::yqhandoff::detail::Address(addr))

#else

namespace yqhandoff {
inline void MarkPost(const QObject *) {}
} // namespace yqhandoff

#define YQ_HANDOFF_RELEASE(addr) ((void)0)
#define YQ_HANDOFF_ACQUIRE(addr) ((void)0)

#endif

#define YQ_HANDOFF_POST(receiver) ::yqhandoff::MarkPost(receiver)

namespace yqhandoff {

// A functor for QObject::connect whose connection is disconnected while
// another thread emits the signal: what its calls read of it and of what it
// holds is ordered before its destruction, wherever Qt destroys it.
template <typename F> class CrossThreadSlot {
public:
    explicit CrossThreadSlot(F f) : m_f(std::move(f)) {}
    CrossThreadSlot(CrossThreadSlot &&) = default;
    CrossThreadSlot(const CrossThreadSlot &) = default;
    CrossThreadSlot &operator=(const CrossThreadSlot &) = delete;
    CrossThreadSlot &operator=(CrossThreadSlot &&) = delete;
    // Before the held functor goes, and the slot's memory with it.
    ~CrossThreadSlot() { YQ_HANDOFF_ACQUIRE(this); }

    template <typename... Args>
    auto operator()(Args &&...args) -> decltype(std::declval<F &>()(std::forward<Args>(args)...), void()) {
        m_f(std::forward<Args>(args)...);
        YQ_HANDOFF_RELEASE(this);
    }

private:
    F m_f;
};

// qRegisterMetaType<T>(name). In a ThreadSanitizer build a type of ours that
// is not known yet is first registered with copies that mark the hand-off
// (under name, which for a declared type is the name it is declared with);
// Qt's own types keep Qt's copies.
template <typename T> int RegisterMetaType(const char *typeName) {
#if defined(YQ_HANDOFF_TSAN)
    if constexpr (!QMetaTypeId2<T>::IsBuiltIn) {
        const QByteArray name = QMetaObject::normalizedType(typeName);
        if (QMetaType::type(name) == QMetaType::UnknownType) {
            QMetaType::TypeFlags flags(QtPrivate::QMetaTypeTypeFlags<T>::Flags);
            if (QMetaTypeId2<T>::Defined) {
                flags |= QMetaType::WasDeclaredAsMetaType;
            }
            QMetaType::registerNormalizedType(name, detail::Destruct<T>, detail::Construct<T>, int(sizeof(T)), flags,
                                              QtPrivate::MetaObjectForType<T>::value());
        }
    }
#endif
    return qRegisterMetaType<T>(typeName);
}

} // namespace yqhandoff
