#include "platform/dispatch/SerialQueue.h"

#include <pthread.h>

namespace plat {

struct SerialQueue::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;   // the worker stands at the sync's place
    bool finished = false;  // the sync's task has run
};

SerialQueue::SerialQueue(std::string label) : Queue(std::move(label)) {
    worker_ = std::thread(&SerialQueue::run, this);
    // Thread names are limited to 15 characters; keep the end of the label,
    // which tells queues with a common prefix apart.
    const std::string& name = this->label();
    const std::string shortName = name.size() > 15 ? name.substr(name.size() - 15) : name;
    pthread_setname_np(worker_.native_handle(), shortName.c_str());
}

SerialQueue::~SerialQueue() {
    cancelDelayedTasks();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    worker_.join();
}

// Every notify below happens under the mutex its waiter locks: once the waiter
// can see the change it may go on to destroy the object that holds the
// condition variable (a task that runs and lets its owner destroy the queue; a
// finished sync whose gate goes away), so nothing may touch it afterwards.
void SerialQueue::async(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back({std::move(task), nullptr});
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    if (isCurrent()) {
        ScopedCurrent current(this);
        task();
        return;
    }
    auto gate = std::make_shared<Gate>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back({nullptr, gate});
        wake_.notify_one();
    }
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->reached; });
    }
    // Releases the worker however the task ends, a thrown exception included.
    struct Release {
        Gate& gate;
        ~Release() {
            std::lock_guard<std::mutex> lock(gate.mutex);
            gate.finished = true;
            gate.changed.notify_all();
        }
    } release{*gate};
    ScopedCurrent current(this);
    task();
}

void SerialQueue::run() {
    ScopedCurrent current(this);
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !items_.empty(); });
            if (items_.empty()) return;  // stopping, and nothing left to run
            item = std::move(items_.front());
            items_.pop_front();
        }
        if (item.gate) {
            std::unique_lock<std::mutex> lock(item.gate->mutex);
            item.gate->reached = true;
            item.gate->changed.notify_all();
            item.gate->changed.wait(lock, [&] { return item.gate->finished; });
        } else if (item.task) {
            item.task();
        }
    }
}

}  // namespace plat
