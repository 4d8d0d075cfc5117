#pragma once
// Small capture sources for tests: numbered PNG sequences and short video
// files written with OpenCV into a fresh temporary folder, and frames whose
// colour tells their number.

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

namespace capture_test {

/// A new empty folder under the test's temporary directory; it and what the
/// test wrote into it are removed when the test program exits.
inline std::string makeTempFolder() {
    struct Made {
        std::vector<std::string> folders;
        ~Made() {
            std::error_code ignored;
            for (const std::string& folder : folders) std::filesystem::remove_all(folder, ignored);
        }
    };
    static Made made;
    std::string pattern = ::testing::TempDir() + "captureXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) return {};
    made.folders.emplace_back(buffer.data());
    return made.folders.back();
}

/// Frame `i` of a test clip: a landscape BGR picture whose left half has the
/// blue value 20 i + 10 and whose right half is white.
inline cv::Mat numberedFrame(int i, cv::Size size = {320, 240}) {
    cv::Mat frame(size, CV_8UC3, cv::Scalar(20 * i + 10, 60, 90));
    frame(cv::Rect(size.width / 2, 0, size.width - size.width / 2, size.height)).setTo(cv::Scalar(255, 255, 255));
    return frame;
}

/// Writes `count` numbered frames as folder/frame%03d.png from 0; returns the pattern.
inline std::string writePngSequence(const std::string& folder, int count, cv::Size size = {320, 240}) {
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%03d.png", i);
        cv::imwrite(folder + name, numberedFrame(i, size));
    }
    return folder + "/frame%03d.png";
}

/// Writes `count` numbered frames as a Motion-JPEG AVI; empty when OpenCV cannot write one.
inline std::string writeVideo(const std::string& folder, int count, cv::Size size = {160, 120}) {
    const std::string path = folder + "/clip.avi";
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0, size);
    if (!writer.isOpened()) return {};
    for (int i = 0; i < count; ++i) writer.write(numberedFrame(i, size));
    writer.release();
    return path;
}

}  // namespace capture_test
