#include "YqBusiness.h"

#include "YqLogDef.h"
#include "YqRWLockManager.h"
#include "YqRoomLogic.h"

#include <exception>
#include <utility>

namespace {

struct KindInfo {
    const char *name;
    int32_t idBase;
};

constexpr KindInfo kKinds[] = {{"Logic", 10000}, {"OBS", 20000}, {"RTC", 30000}, {"IM", 40000}};

// The queue whose worker runs on this thread; null on any other thread.
thread_local const void *t_pWorkerOf = nullptr;
// Set while this thread runs a task of execution type 1 (read side held).
thread_local bool t_bHoldsReadSide = false;

// Marks the thread for the life of one room-bound task.
class ReadSideMark {
public:
    explicit ReadSideMark(bool held) : m_bHeld(held) { t_bHoldsReadSide = held; }
    ~ReadSideMark() {
        if (m_bHeld) {
            t_bHoldsReadSide = false;
        }
    }
    ReadSideMark(const ReadSideMark &) = delete;
    ReadSideMark &operator=(const ReadSideMark &) = delete;

private:
    bool m_bHeld;
};

} // namespace

YqBusiness::YqBusiness(int kind) : m_pState(std::make_shared<State>()) {
    m_pState->nKind = kind;
    if (kind >= KIND_LOGIC && kind <= KIND_IM) {
        m_pState->strName = kKinds[kind].name;
        m_pState->nLastId = kKinds[kind].idBase;
    } else {
        YQ_LOG_ERROR("未知任务队列类型: %d", kind);
        m_pState->strName = "Unknown";
    }
    m_worker = std::thread(&YqBusiness::WorkerThread, m_pState);
    YQ_LOG_INFO("初始化 %s 任务队列...", m_pState->strName.c_str());
}

YqBusiness::~YqBusiness() {
    const char *name = m_pState->strName.c_str();
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->bStop = true;
    }
    // Written once the flag is up: from this line on no queued task starts.
    YQ_LOG_INFO("销毁 %s 任务队列开始...", name);
    m_pState->wakeUp.notify_all();
    if (IsWorkerThread()) {
        // Joining here would wait for this very task. The worker leaves after
        // it and takes the shared state, with the tasks still queued, along.
        YQ_LOG_ERROR("%s 任务队列不能在自己的工作线程上销毁，工作线程将在当前任务后退出", name);
        m_worker.detach();
        return;
    }
    m_worker.join();
    YQ_LOG_INFO("销毁 %s 任务队列完成...", name);
    std::deque<TaskRecord> unrun;
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        unrun.swap(m_pState->tasks);
    }
    // Destroyed here, outside the mutex: their captured values may post.
}

void YqBusiness::CommitExecuteTask(std::function<void()> task, const char *name, YqCommonDef::TaskExecType type) {
    State &state = *m_pState;
    if (!task) {
        YQ_LOG_ERROR("%s 任务队列拒绝空任务[%s]", state.strName.c_str(), name != nullptr ? name : "");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        int32_t id = -1;
        if (name != nullptr && name[0] != '\0') {
            id = ++state.nLastId;
            YQ_LOG_INFO("Add %s Business Task：[%d]->[%s]", state.strName.c_str(), id, name);
        }
        state.tasks.push_back(TaskRecord{std::move(task), id, type});
    }
    state.wakeUp.notify_all();
}

const std::string &YqBusiness::Name() const {
    return m_pState->strName;
}

bool YqBusiness::IsWorkerThread() const {
    return t_pWorkerOf == m_pState.get();
}

bool YqBusiness::OnAnyWorkerThread() {
    return t_pWorkerOf != nullptr;
}

bool YqBusiness::HoldsRoomStateReadSide() {
    return t_bHoldsReadSide;
}

void YqBusiness::WorkerThread(std::shared_ptr<State> state) {
    t_pWorkerOf = state.get();
    YQ_LOG_INFO("开始执行 %s 任务队列...", state->strName.c_str());
    // Declared before the lock so that the last callable is released after
    // the mutex: its captured values may post to this queue.
    TaskRecord current;
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        // The stop flag comes first: tasks still queued at a stop never run.
        if (state->bStop) {
            YQ_LOG_INFO("停止执行 %s 任务队列...", state->strName.c_str());
            break;
        }
        if (state->tasks.empty()) {
            state->wakeUp.wait(lock);
            continue;
        }
        current = std::move(state->tasks.front());
        state->tasks.pop_front();
        lock.unlock();
        ExecuteTask(*state, current);
        lock.lock();
    }
    lock.unlock();
    t_pWorkerOf = nullptr;
}

void YqBusiness::ExecuteTask(const State &state, const TaskRecord &record) {
    if (record.type == YqCommonDef::TASK_EXEC_ALWAYS) {
        if (record.id != -1) {
            YQ_LOG_INFO("Exec %s Business Task : [%d]", state.strName.c_str(), record.id);
        }
        Invoke(state, record);
    } else if (record.type == YqCommonDef::TASK_EXEC_ROOM_ENTERED) {
        RunRoomBoundTask(state, record);
    }
    // Any other execution type is consumed without a trace.
}

void YqBusiness::RunRoomBoundTask(const State &state, const TaskRecord &record) {
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    // Held for the whole run: a room-state change waits for this task.
    YqRWLockManager guard(room != nullptr ? room->GetRoomStateRWLock() : nullptr, YqRWLockManager::READ);
    ReadSideMark mark(guard.Locked());
    if (record.id != -1) {
        YQ_LOG_INFO("Exec %s Business Task : [%d]", state.strName.c_str(), record.id);
    }
    if (guard.Locked() && room->GetRoomState() == ENTER_STATE_ENTERED) {
        Invoke(state, record);
    } else {
        YQ_LOG_INFO("Not In The Room，Task [%d] Can't Exec...", record.id);
    }
}

void YqBusiness::Invoke(const State &state, const TaskRecord &record) {
    // A throwing task must not end the worker (and with it the process).
    try {
        record.task();
    } catch (const std::exception &e) {
        YQ_LOG_ERROR("%s Business Task [%d] threw: %s", state.strName.c_str(), record.id, e.what());
    } catch (...) {
        YQ_LOG_ERROR("%s Business Task [%d] threw an unknown exception", state.strName.c_str(), record.id);
    }
}
