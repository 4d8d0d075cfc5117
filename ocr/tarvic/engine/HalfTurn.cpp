/*
 * Turns page images and the recognition result by 180 degrees in place, so that boxes, runs and
 * reading order fit the turned page. Pixels are swapped in mirrored pairs, coordinates are
 * mirrored against the page size, and lists are reversed. A second turn undoes the first, so data
 * reached through several owners must be turned once.
 */
#include "ocr/tarvic/engine/HalfTurn.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <opencv2/core.hpp>

namespace ocr {

namespace {

// Swaps pixel (r, c) with (rows-1-r, cols-1-c) once per pair, for pixels of
// `size` bytes.
void turnPixels(cv::Mat& image, size_t size) {
    const int rows = image.rows;
    const int cols = image.cols;
    // Bounds the pixel size: `size` may be at most 8 bytes.
    uint8_t buffer[8];
    for (int r = 0; r < (rows + 1) / 2; ++r) {
        const int mirror = rows - 1 - r;
        // With an odd number of rows the middle one mirrors onto itself. Going over all its
        // columns would swap each pair twice and leave it unturned, so it stops halfway.
        const int columns = r == mirror ? (cols + 1) / 2 : cols;
        uint8_t* top = image.ptr<uint8_t>(r);
        uint8_t* bottom = image.ptr<uint8_t>(mirror);
        for (int c = 0; c < columns; ++c) {
            uint8_t* a = top + size_t(c) * size;
            uint8_t* b = bottom + size_t(cols - 1 - c) * size;
            std::memcpy(buffer, a, size);
            std::memcpy(a, b, size);
            std::memcpy(b, buffer, size);
        }
    }
}

// The old right edge becomes the new left one: on a page 100 wide, x = 10 with width 20 becomes
// 70.
void turnRect(cv::Rect& box, int32_t width, int32_t height) {
    box.x = width - box.x - box.width;
    box.y = height - box.y - box.height;
}

}  // namespace

void turnGrayHalfTurn(cv::Mat& image) {
    if (image.empty()) return;
    turnPixels(image, 1);
}

void turnResultHalfTurn(TarvicResult& result, int32_t width, int32_t height) {
    // A shape shared by two characters is turned once.
    std::unordered_set<const TarvicShape*> turned;
    turnRect(result.box_, width, height);
    for (TarvicBlock& block : result.blocks_) {
        turnRect(block.box_, width, height);
        for (TarvicLine& line : block.lines_) {
            turnRect(line.box_, width, height);
            for (TarvicChar& c : line.chars_) {
                turnRect(c.box_, width, height);
                if (!c.shape_ || !turned.insert(c.shape_.get()).second) continue;
                for (TarvicRun& run : c.shape_->runs_) {
                    // The ends change places so that first stays at or below last: columns 10 to
                    // 29 of 100 become 70 to 89.
                    run = TarvicRun{width - 1 - run.last, width - 1 - run.first, height - 1 - run.row};
                }
            }
            // The last character now stands first on the line, so the order is reversed as well;
            // the same holds for lines and blocks.
            line.chars_.reverse();
        }
        block.lines_.reverse();
    }
    result.blocks_.reverse();
}

void turnImagesHalfTurn(TarvicImageSet& images) {
    // The old addresses are kept because the clone below changes image_.data, and sharing could no
    // longer be recognised.
    const uint8_t* oldImage = images.image_.data;
    const uint8_t* oldGray = images.grayImage_.data;
    // The clone leaves the original pixels untouched for other holders of the same buffer.
    images.image_ = images.image_.clone();
    const int type = images.image_.type();
    if (type == CV_8UC1 || type == CV_8UC3 || type == CV_8UC4) {
        // For these 8-bit types the channel count equals the bytes per pixel; other types go
        // through cv::flip, where -1 means both axes.
        if (!images.image_.empty()) turnPixels(images.image_, size_t(images.image_.channels()));
    } else if (!images.image_.empty()) {
        cv::flip(images.image_, images.image_, -1);
    }
    if (images.grayImage_.data == oldImage) {
        // A shared image takes over the turned pixels, which keeps the sharing.
        images.grayImage_ = images.image_;
    } else {
        turnGrayHalfTurn(images.grayImage_);
    }
    // Has to follow the grey step, since it takes over the turned grey image; turning a shared
    // buffer here would undo that turn.
    if (images.processedImage_.data == oldGray) {
        images.processedImage_ = images.grayImage_;
    } else {
        turnGrayHalfTurn(images.processedImage_);
    }
}

}  // namespace ocr
