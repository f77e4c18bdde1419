#pragma once

// Keeps a child from outliving the browser process that started it. A thread
// waits on the parent (pidfd) and on a stop event (eventfd). When the parent
// ends first it asks the engine's loop to quit and gives the program 5 s to
// stop the watcher; past that the process ends itself with code -1.

#include <functional>
#include <string>
#include <thread>

class ParentWatcher {
public:
    // quit: asks the child's loop to end; called once on the watcher thread.
    explicit ParentWatcher(std::function<void()> quit);
    ~ParentWatcher(); // stops and joins
    ParentWatcher(const ParentWatcher &) = delete;
    ParentWatcher &operator=(const ParentWatcher &) = delete;

    // The switch value as a process id: leading blanks and a sign allowed,
    // digits read as far as they go; 0 when there are none, when the value
    // lies outside the int range or is not above 0.
    static int ParseParentPid(const std::string &value);

    // Creates the stop event and starts the thread; false (nothing runs)
    // when the event cannot be made.
    bool Start(int parentPid);
    // Signals the stop event and joins the thread; nothing when not started.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    void Run(int parentPid);

    std::function<void()> m_quit;
    int m_stopEvent = -1;
    std::thread m_thread;
};
