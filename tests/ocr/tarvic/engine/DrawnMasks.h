#pragma once
// Small 8-bit masks drawn as text: '#' is 255, anything else 0.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace drawnmasks {

inline cv::Mat maskOf(const std::vector<std::string>& rows) {
    cv::Mat m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) m.at<uint8_t>(y, x) = rows[y][x] == '#' ? 255 : 0;
    return m;
}

}  // namespace drawnmasks
