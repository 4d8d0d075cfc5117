#pragma once
// A text line of the machine-readable zone finder: the character candidates
// it holds, their centres and box sizes, and lazily cached statistics.

#include <cstdint>
#include <set>
#include <vector>

#include <opencv2/core.hpp>

namespace qzx {

class MrzTextLine {
public:
    MrzTextLine() = default;
    MrzTextLine(const MrzTextLine&) = default;
    MrzTextLine& operator=(const MrzTextLine&) = default;
    virtual ~MrzTextLine() = default;

    /// Adds one character candidate.
    void add(std::uint32_t member, const cv::Point& centre, float height, float width);
    /// Takes over the other line's members, centres and sizes.
    void merge(const MrzTextLine& other);

    /// Mean of the centres (cached).
    cv::Point2f mean();
    /// Upper median of the box heights and widths (cached); the line has at
    /// least one member.
    float medianHeight();
    float medianWidth();
    /// 1 for lines of up to two members or spread too little to measure;
    /// otherwise the correlation of the centre coordinates (cached).
    float straightness();

    std::size_t count() const { return members.size(); }

    bool meanCached = false, medianHeightCached = false, medianWidthCached = false, straightnessCached = false;
    cv::Point2f meanValue{0.0f, 0.0f};
    float medianHeightValue = 0.0f;
    float medianWidthValue = 0.0f;
    float straightnessValue = 0.0f;
    std::set<std::uint32_t> members;
    std::vector<cv::Point> centres;
    std::vector<float> heights;
    std::vector<float> widths;

private:
    void invalidate() { meanCached = medianHeightCached = medianWidthCached = straightnessCached = false; }
};

}  // namespace qzx
