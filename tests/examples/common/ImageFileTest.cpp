/*
 * Exercises the image reader on files made afresh for each test in a scratch folder and on two
 * stored fixtures. SetUp encodes a gray ramp and writes whole, halved and padded copies of it, the
 * tests compare the reported problem text, and TearDown deletes the folder. An empty problem text
 * stands for success.
 */
#include "examples/common/ImageFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <unistd.h>

namespace image_file_test {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(KELVATRI_SOURCE_DIR) + "/tests/examples/common/";

// A gray ramp encoded as `extension`.
std::vector<unsigned char> encoded(const std::string& extension) {
    // 48 rows by 64 columns, which cv::Size names width first as 64 x 48. The brightest pixel is 4
    // * 63 = 252, so no value wraps.
    cv::Mat ramp(48, 64, CV_8UC1);
    for (int y = 0; y < ramp.rows; ++y)
        for (int x = 0; x < ramp.cols; ++x) ramp.at<unsigned char>(y, x) = static_cast<unsigned char>(4 * x);
    std::vector<unsigned char> bytes;
    cv::imencode(extension, ramp, bytes);
    return bytes;
}

void write(const fs::path& path, const std::vector<unsigned char>& bytes) {
    // The temporary stream closes at the end of the statement, so its bytes are flushed before the
    // file is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("image_file_test_" + std::to_string(::getpid()));
        // Also creates dir_ itself, which the writes below need. The .png name shows that a
        // directory is recognised in spite of its extension.
        fs::create_directories(dir_ / "folder.png");
        write(dir_ / "empty.png", {});
        write(dir_ / "text.png", {'h', 'e', 'l', 'l', 'o', '\n'});
        std::vector<unsigned char> png = encoded(".png");
        write(dir_ / "whole.png", png);
        // Halving drops the closing IEND chunk while the signature at the front stays intact.
        png.resize(png.size() / 2);
        write(dir_ / "half.png", png);
        std::vector<unsigned char> jpeg = encoded(".jpg");
        // Bytes after the end marker, as some cameras leave them.
        jpeg.insert(jpeg.end(), 100, 0);
        write(dir_ / "padded.jpg", jpeg);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(ImageFileTest, SaysWhyAFileHoldsNoImage) {
    struct Case {
        std::string path;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {(dir_ / "missing.png").string(), "no such file"},
        {(dir_ / "folder.png").string(), "a directory"},
        {(dir_ / "empty.png").string(), "an empty file"},
        {(dir_ / "text.png").string(), "not a readable image"},
        {(dir_ / "half.png").string(), "truncated"},
        // Four fifths of a JPEG: the decoder would fill the rest with gray.
        {kFixtures + "truncated.jpg", "truncated"},
        // A header naming 40000 x 30000 pixels, which the decoder refuses by
        // throwing.
        {kFixtures + "oversized.png", "too large to read"},
    };
    for (const Case& c : cases) {
        std::string problem = "unset";
        EXPECT_TRUE(example::readImageFile(c.path, cv::IMREAD_COLOR, problem).empty()) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
    }
}

TEST_F(ImageFileTest, ReadsWholeFiles) {
    for (const char* name : {"whole.png", "padded.jpg"}) {
        // Starting from "unset" proves that a successful read clears the text rather than leaving
        // it alone.
        std::string problem = "unset";
        const cv::Mat image = example::readImageFile((dir_ / name).string(), cv::IMREAD_GRAYSCALE, problem);
        EXPECT_EQ(problem, "") << name;
        EXPECT_EQ(image.size(), cv::Size(64, 48)) << name;
    }
}

TEST_F(ImageFileTest, LooksForTheEndMarkerInTheLastKilobyte) {
    EXPECT_EQ(example::kFileTailBytes, 1024u);
    // A JPEG followed by more padding than that reads as cut short.
    std::vector<unsigned char> jpeg = encoded(".jpg");
    // A JPEG closes with the two-byte marker FF D9, so 1022 zeros leave it as the first two of the
    // last 1024 bytes. One more zero pushes its first byte out of that window.
    jpeg.insert(jpeg.end(), example::kFileTailBytes - 2, 0);
    write(dir_ / "long.jpg", jpeg);
    EXPECT_EQ(example::imageFileProblem((dir_ / "long.jpg").string()), "");
    jpeg.push_back(0);
    write(dir_ / "long.jpg", jpeg);
    EXPECT_EQ(example::imageFileProblem((dir_ / "long.jpg").string()), "truncated");
}

}  // namespace image_file_test
