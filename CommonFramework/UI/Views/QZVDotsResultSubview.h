#pragma once
// Small glowing dots over the points of point detections: a random sample of
// at most `dotCount` points per burst, appearing one after another from left
// to right and fading out again. While `shouldIgnoreFastResults` is on,
// points that arrive before the previous burst has ended wait for the next
// burst, which draws its sample from all of them.
//
// The sample comes from the subview's own random generator, so that the
// dots never disturb the sequence that recognition draws from. Main thread
// only; times are on the animator's clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "CommonFramework/UI/Views/QZVSubview.h"
#include "platform/graphics/Color.h"

class QZVDotsResultSubview : public QZVSubview, public QZVPointDetectorSubview {
public:
    /// The most dots per burst, and the range that `setDotCount` allows.
    static constexpr int64_t kDefaultDotCount = 50;
    static constexpr int64_t kMinDotCount = 20;
    static constexpr int64_t kMaxDotCount = 50;
    /// Side of a dot in points.
    static constexpr double kDotSize = 5;
    /// Seconds between two dots of a burst, and how long a dot stays.
    static constexpr double kDotStep = 0.015;
    static constexpr double kDotStay = 0.5;

    explicit QZVDotsResultSubview(const cv::Rect2d& frame = {});
    static std::shared_ptr<QZVDotsResultSubview> create(const cv::Rect2d& frame = {}) {
        return std::make_shared<QZVDotsResultSubview>(frame);
    }

    /// Raises "QZX(InvalidArgumentException)" outside [20, 50] and keeps the
    /// old value.
    void setDotCount(int64_t count);
    int64_t dotCount() const { return dotCount_; }
    int64_t getDotCount() const { return dotCount_; }

    /// Maps the detection's points through its transform and shows them.
    void detectionFinishedWithDisplayablePoints(const QZVDisplayablePointsDetection& detection) override;
    /// One burst over `points` (in the subview's coordinates); see the header.
    void processPoints(const std::vector<cv::Point2d>& points);
    /// Makes `count` dot views, adds them as subviews in order and returns them.
    std::vector<plat::ViewRef> arrayWithViews(size_t count);
    /// Inserts `point` before the first element whose x is not smaller.
    static void selectedPointsArray(std::vector<cv::Point2d>& array, cv::Point2d point);
    /// Fades `view` out over twice `charFadeInDuration`.
    void hide(plat::View& view);

    /// Fill of the dots made from now on; none means white.
    const std::optional<plat::Color>& foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(std::optional<plat::Color> color) { foregroundColor_ = std::move(color); }
    /// Glow of the dots made from now on; none means the default cyan.
    const std::optional<plat::Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<plat::Color> color) { tintColor_ = std::move(color); }
    /// The default glow: red 26, green 252, blue 249 (of 255).
    static plat::Color defaultGlowColor();
    /// Fade-out duration of a dot, in seconds.
    double charFadeInDuration() const { return charFadeInDuration_; }
    void setCharFadeInDuration(double seconds) { charFadeInDuration_ = seconds; }
    bool shouldIgnoreFastResults() const { return shouldIgnoreFastResults_; }
    void setShouldIgnoreFastResults(bool ignore) { shouldIgnoreFastResults_ = ignore; }
    /// Seconds on the animator's clock before which no burst starts.
    double lastAppearTimestamp() const { return lastAppearTimestamp_; }
    void setLastAppearTimestamp(double seconds) { lastAppearTimestamp_ = seconds; }
    const std::vector<plat::ViewRef>& viewArray() const { return viewArray_; }
    /// Points collected and not yet shown.
    const std::vector<cv::Point2d>& pointsToAnimate() const { return pointsToAnimate_; }
    /// Restarts the sampling sequence (tests pick a seed to repeat a burst).
    void seedRandomGenerator(uint32_t seed) { random_.seed(seed); }

    /// The animator clock's time in seconds.
    static double now();

private:
    int64_t dotCount_ = kDefaultDotCount;
    std::optional<plat::Color> foregroundColor_;
    std::optional<plat::Color> tintColor_;
    double charFadeInDuration_ = 0.25;
    bool shouldIgnoreFastResults_ = true;
    double lastAppearTimestamp_ = 0;
    std::vector<plat::ViewRef> viewArray_;
    std::vector<cv::Point2d> pointsToAnimate_;
    std::mt19937 random_;
    uint64_t burstCount_ = 0;
    std::vector<uint64_t> dotBurst_;  ///< the burst that last took each dot
};
