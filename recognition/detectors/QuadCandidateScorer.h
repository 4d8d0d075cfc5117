#pragma once
// Document candidates built from two roughly horizontal and two roughly
// vertical lines, and the chain of scorers that rates them: size, aspect
// ratio, area, edge support, side balance, enclosure of the other lines and
// right angles. A score of -100000 is a veto.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace qzx {

/// One accepted line segment. The start is the end with the smaller x
/// (horizontal family) or the smaller y (vertical family).
struct LineCandidate {
    float absCos = 0.0f;
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    float length = 0.0f;
    /// Mean y (horizontal family) or mean x (vertical family): the sort key.
    float mid = 0.0f;
    /// Running number within the family, in arrival order.
    std::uint32_t index = 0;
    /// Unit direction from start to end.
    float dx = 0.0f, dy = 0.0f;
    std::uint8_t valid = 1;
};

struct QuadCandidate {
    cv::Point2f upperLeft, upperRight, lowerLeft, lowerRight;
    double top = 0.0, bottom = 0.0, left = 0.0, right = 0.0;
    double score = 0.0;
    std::int32_t leftLine = -1, rightLine = -1, topLine = -1, bottomLine = -1;
};

/// Everything a scorer sees of one window.
struct QuadSearchContext {
    std::vector<const LineCandidate*> horizontal;
    std::vector<const LineCandidate*> vertical;
    std::int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    std::int32_t nominalWidth = 0, nominalHeight = 0;
    /// Width over height the document should show; negative when not set.
    double expectedAspectRatio = -1.0;
    double targetAreaFraction = 1.0;
    /// maxWidth x maxHeight.
    double maxArea = 0.0;
    /// Line index -> (lines before it, lines from it on) in the window's
    /// list; (-1, -1) for a line not in the list.
    std::vector<std::pair<int, int>> horizontalRank;
    std::vector<std::pair<int, int>> verticalRank;
    int lineCount = 0;

    /// Fills the rank tables from the lists; `familySizes` are the number of
    /// lines of each whole family.
    void buildRanks(std::size_t horizontalFamilySize, std::size_t verticalFamilySize);
};

inline constexpr double kQuadVeto = -100000.0;

inline bool isQuadVeto(double score) { return std::abs(score - kQuadVeto) <= 1e-6; }

class QuadCandidateScorer {
public:
    explicit QuadCandidateScorer(double weight) : weight_(weight) {}
    virtual ~QuadCandidateScorer() = default;
    virtual double score(const QuadCandidate& candidate, const QuadSearchContext& context) const = 0;
    double weight() const { return weight_; }

protected:
    double weight_;
};

/// Veto unless every side lies within the window's size limits; else 0.
class QuadSizeScorer : public QuadCandidateScorer {
public:
    using QuadCandidateScorer::QuadCandidateScorer;
    double score(const QuadCandidate& c, const QuadSearchContext& context) const override;
};

/// weight / (e + 0.1) for a ratio error e up to 0.2; veto above.
class QuadAspectScorer : public QuadCandidateScorer {
public:
    using QuadCandidateScorer::QuadCandidateScorer;
    double score(const QuadCandidate& c, const QuadSearchContext& context) const override;
};

/// weight / (|area / maxArea - 1| + 0.1).
class QuadAreaScorer : public QuadCandidateScorer {
public:
    using QuadCandidateScorer::QuadCandidateScorer;
    double score(const QuadCandidate& c, const QuadSearchContext& context) const override;
};

/// weight x s^2 with s the fraction of the perimeter covered by lines; veto
/// below 0.15.
class EdgeSupportScorer : public QuadCandidateScorer {
public:
    using QuadCandidateScorer::QuadCandidateScorer;
    double score(const QuadCandidate& c, const QuadSearchContext& context) const override;
};

/// weight x (shorter / longer of top and bottom + the same of left and
/// right); veto when either is below 0.7.
class SideBalanceScorer : public QuadCandidateScorer {
public:
    using QuadCandidateScorer::QuadCandidateScorer;
    double score(const QuadCandidate& c, const QuadSearchContext& context) const override;
};

/// weight x the share of the window's lines not outside the candidate.
class LineEnclosureScorer : public QuadCandidateScorer {
public:
    using QuadCandidateScorer::QuadCandidateScorer;
    double score(const QuadCandidate& c, const QuadSearchContext& context) const override;
};

/// Veto when a corner's |cos| exceeds 0.35; else weight x (6 - the sum of
/// the absolute cosines between the sides).
class RightAngleScorer : public QuadCandidateScorer {
public:
    using QuadCandidateScorer::QuadCandidateScorer;
    double score(const QuadCandidate& c, const QuadSearchContext& context) const override;
};

/// The chain in the order it runs, with its weights.
std::vector<std::unique_ptr<QuadCandidateScorer>> makeQuadScorerChain();

/// Sum of the chain's scores; a veto ends the chain and is the score.
double scoreQuadCandidate(const std::vector<std::unique_ptr<QuadCandidateScorer>>& chain,
                          const QuadCandidate& candidate, const QuadSearchContext& context);

}  // namespace qzx
