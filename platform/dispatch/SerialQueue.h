#pragma once
// A labelled serial queue: one worker thread of its own runs the queue's tasks
// one at a time, first in, first out.

#include "platform/dispatch/Queue.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

namespace plat {

class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string label);
    /// Drops the pending delayed tasks, runs the tasks already queued (and
    /// those they queue), then stops the worker. Never destroy a queue from one
    /// of its own tasks.
    ~SerialQueue() override;

    void async(std::function<void()> task) override;
    /// The task runs on the calling thread while the worker waits at its place
    /// in the queue; inside it, the current queue is this one.
    void sync(const std::function<void()>& task) override;

private:
    struct Gate;
    struct Item {
        std::function<void()> task;
        std::shared_ptr<Gate> gate;  // set for a sync: the worker waits there
    };

    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> items_;
    bool stopping_ = false;
    std::thread worker_;  // last: started once everything else is ready
};

}  // namespace plat
