#pragma once
// Runs the view tree's animations on a `plat::Clock`. An animation block
// (`animate`) turns every change of an animatable layer property made inside
// it into an animation from the value on screen to the new model value; the
// block's completion runs once, when the last of those animations has ended,
// with `finished` false when any of them was cut short (replaced by a newer
// animation of the same property, or removed).
//
// Time is the clock's: with a manual clock, animations advance and complete
// only when the test advances the clock. With the steady clock completions are
// delivered on the main queue.

#include <functional>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/ui/TimingCurve.h"

namespace plat {

class Layer;

struct AnimationOptions {
    double duration = 0.2;  ///< seconds of one pass
    double delay = 0;       ///< seconds before the change starts
    TimingCurve curve = TimingCurve::easeInOut();
    /// Each pass runs forwards then backwards (twice the duration).
    bool autoreverses = false;
    /// Passes to run (at least one).
    int repeatCount = 1;
    /// When false, the animation's last value stays on screen after it ends,
    /// until the layer's animations are removed.
    bool removedOnCompletion = true;
};

/// One step of a key-frame animation: `changes` happen from `start` for
/// `duration`, both as fractions of the whole animation.
struct Keyframe {
    double start = 0;
    double duration = 0;
    std::function<void()> changes;
};

/// The animations started by one block or one explicit layer animation; they
/// share a start, a duration and a completion.
class AnimationGroup {
public:
    Clock::TimePoint begin() const { return begin_; }
    Clock::TimePoint end() const { return end_; }
    const AnimationOptions& options() const { return options_; }
    /// The curve's progress at `now`, within the current pass (backwards on
    /// the return of a reversing pass).
    double progressAt(Clock::TimePoint now) const;
    /// The share of the whole animation elapsed at `now`, 0 to 1, with no curve.
    double elapsedShare(Clock::TimePoint now) const;

private:
    friend class Animator;
    AnimationOptions options_;
    Clock::TimePoint begin_{};
    Clock::TimePoint end_{};
    int running_ = 0;         // animations still attached to layers
    bool cut_ = false;        // one of them was cut short
    bool completed_ = false;  // the completion has been called
    std::function<void(bool)> completion_;
    std::vector<std::weak_ptr<Layer>> layers_;
    Clock* clock_ = nullptr;  // the clock it was started on
    Clock::WakeId wake_ = 0;
};

class Animator {
public:
    /// The process-wide animator (on the steady clock until told otherwise).
    static Animator& shared();

    /// The clock that times animations; null restores the steady clock. Set it
    /// before starting animations (tests install a manual clock).
    void setClock(Clock* clock);
    Clock& clock() const { return *clock_; }

    /// Runs `changes`; animatable properties changed inside it animate with
    /// `options`. `completion` (may be empty) runs once they have all ended;
    /// when nothing changed, or neither the duration nor the delay is
    /// positive, the changes apply at once and it runs with true as soon as
    /// the block returns. With a delay and no duration the new values show
    /// when the delay is over.
    /// Blocks nest; the innermost one's options apply. Completions never run
    /// inside a block: those due meanwhile run when the outermost one returns.
    void animate(const AnimationOptions& options, const std::function<void()>& changes,
                 std::function<void(bool finished)> completion = {});
    /// Runs `changes` with no animation, even inside an animation block.
    void performWithoutAnimation(const std::function<void()>& changes);
    /// Runs the key frames in order; each property they change animates
    /// through the values they set, linearly within each key frame's window
    /// and holding between windows. `completion` as for animate.
    void animateKeyframes(double duration, double delay, const std::vector<Keyframe>& keyframes,
                          std::function<void(bool finished)> completion = {});
    /// The window of the key frame being run, or null outside key frames.
    const Keyframe* currentKeyframe() const { return keyframe_; }

    /// The block being run, or null when changes apply at once.
    std::shared_ptr<AnimationGroup> currentGroup() const;

    /// A new group that is not a block: for animations that a layer is given
    /// explicitly. Its timer starts at once.
    std::shared_ptr<AnimationGroup> startGroup(const AnimationOptions& options, std::function<void(bool)> completion);

    // Bookkeeping called by layers.
    void attach(const std::shared_ptr<AnimationGroup>& group, const std::shared_ptr<Layer>& layer);
    /// One animation of `group` was cut short.
    void detachCut(const std::shared_ptr<AnimationGroup>& group);

private:
    Animator();
    void schedule(const std::shared_ptr<AnimationGroup>& group);
    void groupEnded(const std::shared_ptr<AnimationGroup>& group);
    void complete(const std::shared_ptr<AnimationGroup>& group, bool finished);
    void flushCompletions();

    Clock* clock_;
    std::vector<std::shared_ptr<AnimationGroup>> stack_;
    int suppress_ = 0;
    const Keyframe* keyframe_ = nullptr;
    std::vector<std::pair<std::function<void(bool)>, bool>> pending_;
    std::vector<std::shared_ptr<AnimationGroup>> live_;
};

}  // namespace plat
