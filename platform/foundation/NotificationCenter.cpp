/*
 * Keeps observers in the order they were added and calls the matching ones on the posting thread.
 * post collects the matching entries under mutex_ but calls them with it released, so an observer
 * may add, remove or post itself. Shared ownership keeps an entry alive for a running post after
 * it has left the list.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace plat {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* object,
                                                          Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    Token token = nextToken_++;
    entries_.push_back(std::make_shared<Entry>(Entry{token, name, object, std::move(observer)}));
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->token == token; });
    if (it == entries_.end()) return;
    (*it)->removed = true;
    entries_.erase(it);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_) {
            if (!e->name.empty() && e->name != notification.name) continue;
            if (e->object && e->object != notification.object) continue;
            matching.push_back(e);
        }
    }
    for (const auto& e : matching) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checked again before each call, since an earlier observer or another thread may have
            // removed the entry meanwhile. A call that has already begun is not stopped.
            if (e->removed) continue;
        }
        if (e->observer) e->observer(notification);
    }
}

void NotificationCenter::post(const std::string& name, const void* object, std::map<std::string, std::any> userInfo) {
    post(Notification{name, object, std::move(userInfo)});
}

}  // namespace plat
