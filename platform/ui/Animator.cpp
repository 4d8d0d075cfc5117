/*
 * Times groups of animations and delivers their completions. A block pushes its group on a stack
 * while its changes run, attach() counts the animations that join, and a wake-up on the group's
 * clock ends them together. A group finishes through groupEnded() when its time is up, through
 * detachCut() when its last animation is cut, or straight from animate() when nothing is left
 * running. All three go through complete(), which queues the callback; the queue is emptied once
 * no block is on the stack.
 */
#include "platform/ui/Animator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Layer.h"

namespace plat {

namespace {

// Negative times count as zero, so a group cannot begin before now or end before it begins.
Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

}  // namespace

double AnimationGroup::elapsedShare(Clock::TimePoint now) const {
    if (now <= begin_) return 0;
    if (now >= end_) return 1;
    // Both early returns have failed here, so begin_ < now < end_ and the divisor is above zero
    // even for groups of no duration.
    return std::chrono::duration<double>(now - begin_).count() / std::chrono::duration<double>(end_ - begin_).count();
}

double AnimationGroup::progressAt(Clock::TimePoint now) const {
    const double pass = options_.autoreverses ? 2.0 : 1.0;
    const int passes = std::max(1, options_.repeatCount);
    if (now <= begin_) return 0;
    // A reversing run finishes back where it started, hence 0.
    if (now >= end_) return options_.autoreverses ? 0 : 1;
    // Where in the current pass, as a share of one duration (0 to `pass`).
    double t = elapsedShare(now) * passes * pass;
    // Drops the finished passes, then folds the way back. With a duration of 1 s, two passes and
    // autoreverse the whole takes 4 s: at 3.5 s the share 0.875 gives t = 3.5, less one pass of 2
    // is 1.5, folded to 0.5 on the way back.
    t -= pass * std::floor(t / pass);
    if (t > 1) t = 2 - t;
    return options_.curve.progress(t, options_.duration);
}

Animator& Animator::shared() {
    // Never deleted, so it can still be used while other static objects are destroyed at exit.
    static Animator* animator = new Animator();
    return *animator;
}

Animator::Animator() : clock_(&Clock::steady()) {}

void Animator::setClock(Clock* clock) { clock_ = clock ? clock : &Clock::steady(); }

std::shared_ptr<AnimationGroup> Animator::currentGroup() const {
    // Suppression wins over the stack: an animated block nested in performWithoutAnimation() still
    // gets no group.
    if (suppress_ > 0 || stack_.empty()) return nullptr;
    return stack_.back();
}

void Animator::animate(const AnimationOptions& options, const std::function<void()>& changes,
                       std::function<void(bool)> completion) {
    auto group = startGroup(options, std::move(completion));
    // A change of no duration after a delay is still an animation: the old
    // value stays on screen until the delay is over, then the new one shows.
    const bool animated = options.duration > 0 || options.delay > 0;
    // A block with nothing to time suppresses instead, so its changes apply at once even inside an
    // animated outer block.
    if (animated) stack_.push_back(group);
    else ++suppress_;
    if (changes) changes();
    if (animated) stack_.pop_back();
    else --suppress_;
    // With no animation left the group ends here; the result is false if some joined but were all
    // cut inside the block.
    if (group->running_ > 0) schedule(group);
    else if (!group->completed_) complete(group, !group->cut_);
    if (stack_.empty()) flushCompletions();
}

void Animator::animateKeyframes(double duration, double delay, const std::vector<Keyframe>& keyframes,
                                std::function<void(bool)> completion) {
    AnimationOptions options;
    options.duration = duration;
    options.delay = delay;
    options.curve = TimingCurve::linear();
    animate(options, [&] {
        for (const Keyframe& k : keyframes) {
            // Published through currentKeyframe() so that a property change can read its window
            // while the block runs.
            keyframe_ = &k;
            if (k.changes) k.changes();
        }
        keyframe_ = nullptr;
    }, std::move(completion));
}

void Animator::performWithoutAnimation(const std::function<void()>& changes) {
    ++suppress_;
    if (changes) changes();
    --suppress_;
}

std::shared_ptr<AnimationGroup> Animator::startGroup(const AnimationOptions& options, std::function<void(bool)> completion) {
    auto group = std::make_shared<AnimationGroup>();
    group->options_ = options;
    // Kept per group, so that a later setClock() does not affect the wake-up or its cancelling.
    group->clock_ = clock_;
    group->begin_ = clock_->now() + seconds(options.delay);
    const double passes = std::max(1, options.repeatCount) * (options.autoreverses ? 2.0 : 1.0);
    // With duration 0.2, three repeats and autoreverse there are 6 passes, so the end is 1.2 s
    // after begin_; the delay is already in begin_.
    group->end_ = group->begin_ + seconds(options.duration * passes);
    group->completion_ = std::move(completion);
    return group;
}

void Animator::attach(const std::shared_ptr<AnimationGroup>& group, const std::shared_ptr<Layer>& layer) {
    // Counts animations, not layers: a layer with two animated properties counts twice but is
    // listed once, as groupEnded() clears the whole group from it in one call.
    ++group->running_;
    for (const auto& known : group->layers_)
        if (known.lock() == layer) return;
    group->layers_.push_back(layer);
    // Explicit groups are not run as blocks: their timer starts with the
    // first animation.
    if (group->wake_ == 0 && std::find(stack_.begin(), stack_.end(), group) == stack_.end()) schedule(group);
}

void Animator::detachCut(const std::shared_ptr<AnimationGroup>& group) {
    group->cut_ = true;
    // The other animations run on to the end, but cut_ already settles that the completion gets
    // false.
    if (--group->running_ > 0 || group->completed_) return;
    if (group->wake_ != 0) group->clock_->cancelWake(group->wake_);
    // A group being built by a block completes when the block returns.
    if (std::find(stack_.begin(), stack_.end(), group) != stack_.end()) return;
    complete(group, false);
    if (stack_.empty()) flushCompletions();
}

void Animator::schedule(const std::shared_ptr<AnimationGroup>& group) {
    if (group->wake_ != 0) return;
    std::weak_ptr<AnimationGroup> weak = group;
    Clock* clock = group->clock_;
    const bool steady = clock == &Clock::steady();
    group->wake_ = clock->wakeAt(group->end_, [this, weak, steady] {
        auto run = [this, weak] {
            if (auto g = weak.lock()) groupEnded(g);
        };
        // On the steady clock the ending is posted to the main queue; on another clock it runs
        // directly inside the wake-up, so advancing that clock completes the group.
        if (steady) MainQueue::shared().async(run);
        else run();
    });
    // The wake-up holds the group only weakly; the layers' animations and
    // this list keep it alive until it ends.
    live_.push_back(group);
}

void Animator::groupEnded(const std::shared_ptr<AnimationGroup>& group) {
    std::erase(live_, group);
    // A run already posted to the main queue can arrive after detachCut() completed the group.
    if (group->completed_) return;
    if (group->options_.removedOnCompletion)
        for (const auto& weak : group->layers_)
            if (auto layer = weak.lock()) layer->removeAnimations(*group);
    group->running_ = 0;
    complete(group, !group->cut_);
    if (stack_.empty()) flushCompletions();
}

void Animator::complete(const std::shared_ptr<AnimationGroup>& group, bool finished) {
    if (group->completed_) return;
    group->completed_ = true;
    std::erase(live_, group);
    // Queued rather than called, since a block may still be running; moving it out also ensures
    // that it runs once.
    if (group->completion_) pending_.emplace_back(std::move(group->completion_), finished);
    group->completion_ = nullptr;
}

void Animator::flushCompletions() {
    while (!pending_.empty()) {
        auto next = std::move(pending_.front());
        // Removed before the call, because a completion may start a new block that flushes this
        // same queue.
        pending_.erase(pending_.begin());
        next.first(next.second);
    }
}

}  // namespace plat
