#pragma once
// A synchronous notification centre: posting a notification calls, on the
// posting thread and before post returns, every observer registered for its
// name (or for all names) and for its sender (or for any sender), in the order
// they were added. An observer removed before or during a post is not called
// from then on; one added during a post first hears the next post.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

struct Notification {
    std::string name;
    const void* object = nullptr;  ///< the sender, compared by address only
    std::map<std::string, std::any> userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = uint64_t;  ///< never 0

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// The process-wide centre.
    static NotificationCenter& defaultCenter();

    /// Registers `observer` for notifications named `name` (empty: any name)
    /// posted by `object` (null: any sender). Returns the token that removes it.
    Token addObserver(const std::string& name, const void* object, Observer observer);
    /// Removes one observer; unknown tokens are ignored.
    void removeObserver(Token token);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr,
              std::map<std::string, std::any> userInfo = {});

private:
    struct Entry {
        Token token;
        std::string name;
        const void* object;
        Observer observer;
        bool removed = false;  // guarded by mutex_
    };

    std::mutex mutex_;
    Token nextToken_ = 1;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace plat
