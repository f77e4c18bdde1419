#pragma once

#include <QObject>
#include <QTimer>

// Works the engine's message loop from the Qt event loop of its thread:
// every 33 ms, and once more at each delay the engine asks for.
class MessageLoopPumpObject : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 33;

    MessageLoopPumpObject();
    // Starts the periodic timer on the object's thread (queued when called
    // from another thread).
    void Start();
    // Stops the periodic timer and ignores later requests; object's thread only.
    void Stop();
    bool IsActive() const { return m_timer->isActive(); }

signals:
    void sigProcess(int delay);

public slots:
    void OnTimer();
    void Process(int delay);

private:
    QTimer *m_timer; // owned as a child, so it moves threads with the object
    bool m_stopped = false;
};
