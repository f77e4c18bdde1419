/*
 * Runs the engine's message loop work on this object's thread in two ways. A 33 ms repeating timer
 * calls OnTimer, and each sigProcess request arrives as a queued call to Process. Stop sets a flag
 * that every later path checks.
 */
#include "MessageLoopPumpObject.h"

#include "cef_app.h"

#include <QThread>

MessageLoopPumpObject::MessageLoopPumpObject() : m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, &MessageLoopPumpObject::OnTimer);
    // The connection is queued even when the signal is emitted on the same thread, so Process
    // always runs later from the event loop and never inside the emitter's call.
    connect(this, &MessageLoopPumpObject::sigProcess, this, &MessageLoopPumpObject::Process, Qt::QueuedConnection);
    m_timer->setInterval(kIntervalMs);
}

void MessageLoopPumpObject::Start() {
    if (QThread::currentThread() == thread()) {
        m_timer->start();
        return;
    }
    // Stop may run before this queued start does, so the start is skipped if the object was
    // stopped in between.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_stopped) {
                m_timer->start();
            }
        },
        Qt::QueuedConnection);
}

void MessageLoopPumpObject::Stop() {
    m_stopped = true;
    m_timer->stop();
}

void MessageLoopPumpObject::OnTimer() {
    if (!m_stopped) {
        cef_do_message_loop_work();
    }
}

void MessageLoopPumpObject::Process(int delay) {
    if (m_stopped) {
        return;
    }
    // A zero or negative delay means the engine wants work now, so it runs at once.
    if (delay <= 0) {
        cef_do_message_loop_work();
        return;
    }
    // For a delay of 10, OnTimer runs once after 10 ms, on top of the 33 ms ticks. Because the
    // single shot uses this object as context, it is dropped if the object is deleted first.
    QTimer::singleShot(delay, this, &MessageLoopPumpObject::OnTimer);
}
