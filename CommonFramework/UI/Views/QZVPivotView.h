#pragma once
// The horizontal strip of field titles at the top of the field-by-field
// screen: one label per title side by side on a container wider than the
// strip that slides left and right. The selected title is opaque, the others
// dimmed. A swipe or a tap moves the selection one step; each move is
// announced to the delegate when it starts and confirmed when the highlight
// change has finished. Property changes show after `update`.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class QZVPivotView;

class QZVPivotViewDelegate {
public:
    virtual ~QZVPivotViewDelegate() = default;
    /// A move towards `index` has started.
    virtual void pivotViewWillSelectIndex(QZVPivotView& pivot, uint64_t index) = 0;
    /// The move has finished and `index` is selected.
    virtual void pivotViewDidSelectIndex(QZVPivotView& pivot, uint64_t index) = 0;
};

class QZVPivotView : public plat::View {
public:
    /// Defaults, flexible width and height, a tap and two swipe recognizers;
    /// no labels until `update`.
    explicit QZVPivotView(const cv::Rect2d& frame = {});
    static std::shared_ptr<QZVPivotView> create(const cv::Rect2d& frame = {}) {
        return std::make_shared<QZVPivotView>(frame);
    }

    /// Rebuilds the labels and a container (0, 0, width, bounds height) at x 0.
    void update();
    /// Lays the labels out again; the container stays where it is.
    void layoutSubviews() override;

    /// One step forward or back; nothing at the last or the first title.
    void moveForward();
    void moveBackward();
    /// To title 0; the index changes only after the did-select report.
    void moveToFirst();

    /// Right of the selected label's centre: forward; else backward.
    void handleTap(plat::GestureRecognizer& gesture);
    void handleSwipeLeft(plat::GestureRecognizer& gesture);
    void handleSwipeRight(plat::GestureRecognizer& gesture);

    double leftBorderMargin() const;
    double rightBorderMargin() const;
    /// The label at `index`, or null when there is none.
    plat::Label* labelForIndex(uint64_t index) const;
    /// How far the container slides left to move the selection from `start`
    /// to `end`.
    double moveOffsetFromStart(uint64_t start, uint64_t end) const;
    void animateMoveForOffset(double offset, std::function<void(bool)> completion);
    void animateOldSelection(plat::Label* oldLabel, plat::Label* newLabel, std::function<void(bool)> completion);

    bool centered() const { return centered_; }
    void setCentered(bool centered) { centered_ = centered; }
    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(std::vector<std::string> titles) { titles_ = std::move(titles); }
    const plat::Font& font() const { return font_; }
    void setFont(const plat::Font& font) { font_ = font; }
    double marginBetweenElements() const { return marginBetweenElements_; }
    void setMarginBetweenElements(double margin) { marginBetweenElements_ = margin; }
    double borderMargin() const { return borderMargin_; }
    void setBorderMargin(double margin) { borderMargin_ = margin; }
    double moveAnimationDuration() const { return moveAnimationDuration_; }
    void setMoveAnimationDuration(double seconds) { moveAnimationDuration_ = seconds; }
    std::shared_ptr<QZVPivotViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QZVPivotViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const plat::ViewRef& container() const { return container_; }
    const std::vector<double>& elementOffsets() const { return elementOffsets_; }
    const std::vector<std::shared_ptr<plat::Label>>& labels() const { return labels_; }
    double width() const { return width_; }
    uint64_t selectedLabelIndex() const { return selectedLabelIndex_; }
    void setSelectedLabelIndex(uint64_t index) { selectedLabelIndex_ = index; }
    double deselectedAlpha() const { return deselectedAlpha_; }
    void setDeselectedAlpha(double alpha) { deselectedAlpha_ = alpha; }

private:
    void allocLabels();
    void layoutLabels();
    void moveBy(int step);

    bool centered_ = false;
    std::vector<std::string> titles_;
    plat::Font font_ = plat::Font::systemFont(32);
    double marginBetweenElements_ = 30;
    double borderMargin_ = 20;
    double moveAnimationDuration_ = 0.4f;
    std::weak_ptr<QZVPivotViewDelegate> delegate_;
    plat::ViewRef container_;
    std::vector<double> elementOffsets_;
    std::vector<std::shared_ptr<plat::Label>> labels_;
    double width_ = 0;
    uint64_t selectedLabelIndex_ = 0;
    double deselectedAlpha_ = 0.4f;
};
