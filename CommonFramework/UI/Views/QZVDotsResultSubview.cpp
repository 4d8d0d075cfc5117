/*
 * Collects points, draws a random sample and plays it as a burst of dots from left to right.
 * processPoints does the work: it gathers points in pointsToAnimate_ until lastAppearTimestamp_
 * has passed, sorts the sample with selectedPointsArray and gives each dot its own delay. The dot
 * views are reused from burst to burst, and dotBurst_, which runs parallel to viewArray_, tells a
 * late completion whether its dot has been taken again.
 */
#include "CommonFramework/UI/Views/QZVDotsResultSubview.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "platform/ui/Animator.h"

namespace {

constexpr double kShadowRadius = 3;
constexpr double kShadowOpacity = 0.9;
// How many fade durations a burst blocks the next one after its last dot.
constexpr double kFadeShares = 3;

plat::AnimationOptions timed(double duration, double delay) {
    plat::AnimationOptions options;
    options.duration = duration;
    options.delay = delay;
    return options;
}

}  // namespace

QZVDotsResultSubview::QZVDotsResultSubview(const cv::Rect2d& frame) : QZVSubview(frame) {
    setUserInteractionEnabled(false);
}

plat::Color QZVDotsResultSubview::defaultGlowColor() { return plat::Color::rgba8(26, 252, 249); }

double QZVDotsResultSubview::now() {
    return std::chrono::duration<double>(plat::Animator::shared().clock().now().time_since_epoch()).count();
}

// Lowering the count keeps the surplus views, which later bursts leave unused; raising it has the
// missing ones made at the next burst.
void QZVDotsResultSubview::setDotCount(int64_t count) {
    if (count < kMinDotCount || count > kMaxDotCount) {
        throw QZVException(kQZVInvalidArgumentException,
                           "QZX(DotsResultSubview) dotCount property needs to be in range [20,50]");
    }
    dotCount_ = count;
}

void QZVDotsResultSubview::detectionFinishedWithDisplayablePoints(const QZVDisplayablePointsDetection& detection) {
    std::vector<cv::Point2d> mapped;
    mapped.reserve(detection.points().size());
    for (const cv::Point2d& p : detection.points()) mapped.push_back(detection.transform().apply(p));
    processPoints(mapped);
}

std::vector<plat::ViewRef> QZVDotsResultSubview::arrayWithViews(size_t count) {
    const plat::Color fill = foregroundColor_.value_or(plat::Color::white());
    const plat::Color glow = tintColor_.value_or(defaultGlowColor());
    std::vector<plat::ViewRef> views;
    views.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto dot = plat::View::create({0, 0, kDotSize, kDotSize});
        dot->setBackgroundColor(fill);
        dot->layer()->setCornerRadius(kDotSize / 2);
        dot->layer()->setShadowColor(glow);
        dot->layer()->setShadowOffset({0, 0});
        dot->layer()->setShadowRadius(kShadowRadius);
        dot->layer()->setShadowOpacity(kShadowOpacity);
        dot->setAlpha(0);
        dot->setUserInteractionEnabled(false);
        addSubview(dot);
        views.push_back(dot);
    }
    return views;
}

// Keeps an array sorted by x if it was sorted before: 20 put into 10, 30 lands between them, and a
// point with an equal x goes in front of the older one.
void QZVDotsResultSubview::selectedPointsArray(std::vector<cv::Point2d>& array, cv::Point2d point) {
    const auto at = std::find_if(array.begin(), array.end(), [&](const cv::Point2d& p) { return p.x >= point.x; });
    array.insert(at, point);
}

void QZVDotsResultSubview::hide(plat::View& view) {
    plat::Animator::shared().animate(timed(2 * charFadeInDuration_, 0), [&view] { view.setAlpha(0); });
}

void QZVDotsResultSubview::processPoints(const std::vector<cv::Point2d>& points) {
    const cv::Rect2d b = bounds();
    if (b.width == 0 || b.height == 0) return;
    const double time = now();
    // A point that is no number cannot be placed.
    for (const cv::Point2d& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) pointsToAnimate_.push_back(p);
    // The check comes after collecting, so early points are kept. No timer picks them up: they
    // wait for the first call made once the time has passed.
    if (shouldIgnoreFastResults_ && time < lastAppearTimestamp_) return;

    std::vector<cv::Point2d> pool;
    pool.swap(pointsToAnimate_);
    // The dots are made at the first burst, and the missing ones whenever
    // the dot count has grown since.
    if (viewArray_.size() < size_t(dotCount_)) {
        auto more = arrayWithViews(size_t(dotCount_) - viewArray_.size());
        viewArray_.insert(viewArray_.end(), more.begin(), more.end());
    }

    const size_t n = std::min(pool.size(), size_t(dotCount_));
    std::vector<cv::Point2d> selected;
    selected.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        // Drawing and then erasing means that no entry is picked twice. The pool cannot be empty
        // here because n is at most its starting size; what is left over at the end is dropped.
        const size_t index = random_() % pool.size();
        const cv::Point2d p = pool[index];
        pool.erase(pool.begin() + std::ptrdiff_t(index));
        selectedPointsArray(selected, p);
    }

    // A dot taken by this burst drops what an earlier burst still had
    // planned for it: the earlier fade must not cut this appearance.
    const uint64_t burst = ++burstCount_;
    // Bursts count from 1, so 0 marks a dot that no burst has taken yet.
    dotBurst_.resize(viewArray_.size(), 0);
    std::weak_ptr<plat::View> weakSelf = weak_from_this();
    double delay = 0;
    const double fade = charFadeInDuration_;
    for (size_t i = 0; i < selected.size(); ++i) {
        const plat::ViewRef& dot = viewArray_[i];
        // The new number is stored before the old animations are removed, so a completion called
        // by the removal finds a mismatch and starts no fade.
        dotBurst_[i] = burst;
        dot->layer()->removeAllAnimations();
        dot->setFrame({selected[i].x, selected[i].y, kDotSize, kDotSize});
        std::weak_ptr<plat::View> weakDot = dot;
        // Zero duration with a delay switches the dot on at its turn. With the default fade, dot
        // 10 appears at 0.15 s, starts to fade at 0.65 s and is gone at 0.9 s.
        plat::Animator::shared().animate(timed(0, delay), [&dot] { dot->setAlpha(1); }, [=](bool) {
            auto self = std::static_pointer_cast<QZVDotsResultSubview>(weakSelf.lock());
            auto shown = weakDot.lock();
            if (!self || !shown || self->dotBurst_[i] != burst) return;
            plat::Animator::shared().animate(timed(fade, kDotStay), [&shown] { shown->setAlpha(0); });
        });
        delay += kDotStep;
    }
    // A full burst of 50 dots with the default fade blocks for 0.5 + 0.75 + 0.75 = 2 s. Its last
    // dot appears at 0.735 s and is gone at 1.485 s, which leaves about half a second of pause.
    lastAppearTimestamp_ = time + kDotStay + delay + kFadeShares * fade;
}
