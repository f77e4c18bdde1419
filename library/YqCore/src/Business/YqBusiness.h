#pragma once

#include "YqCommonDef.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// A named first-in, first-out task queue with exactly one worker thread.
// Tasks of one queue never overlap and run in posting order; tasks of
// execution type 1 run only while the room is entered, under the read side of
// the room-state lock. Only the business manager creates queues and posts.
class YqBusiness {
public:
    enum Kind { KIND_LOGIC = 0, KIND_OBS = 1, KIND_RTC = 2, KIND_IM = 3 };

    // Starts the worker at once.
    explicit YqBusiness(int kind);
    // Stops the worker and waits for it; queued tasks are destroyed unrun.
    ~YqBusiness();
    YqBusiness(const YqBusiness &) = delete;
    YqBusiness &operator=(const YqBusiness &) = delete;

    // Appends one task. A non-empty name gives the task the queue's next id;
    // an empty name makes it anonymous (id -1). An empty callable is refused.
    void CommitExecuteTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type);

    const std::string &Name() const;
    // True on this queue's worker thread.
    bool IsWorkerThread() const;
    // True on the worker thread of any queue.
    static bool OnAnyWorkerThread();
    // True while the calling thread runs a task of execution type 1, that is
    // while it holds the read side of the room-state lock.
    static bool HoldsRoomStateReadSide();

private:
    struct TaskRecord {
        std::function<void()> task;
        int32_t id = -1;
        YqCommonDef::TaskExecType type = YqCommonDef::TASK_EXEC_ALWAYS;
    };

    // Everything the worker touches. Shared with the worker so that a queue
    // destroyed from its own worker can let that worker run out safely
    // instead of joining itself.
    struct State {
        bool bStop = false;
        int nKind = 0;
        std::string strName;
        int32_t nLastId = 0;
        std::deque<TaskRecord> tasks;
        std::condition_variable wakeUp;
        std::mutex mutex;
    };

    static void WorkerThread(std::shared_ptr<State> state);
    static void ExecuteTask(const State &state, const TaskRecord &record);
    static void RunRoomBoundTask(const State &state, const TaskRecord &record);
    static void Invoke(const State &state, const TaskRecord &record);

    std::shared_ptr<State> m_pState;
    std::thread m_worker;
};
