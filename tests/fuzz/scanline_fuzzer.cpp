// The scan-line readers on untrusted input. The first byte picks the stage:
//   0: a gray image (up to 120 x 120) through the Code 39 and Code 128
//      detectors; a read must be framed text of the symbology;
//   1: edge lists from the input through both row decoders and both
//      character matchers;
//   2: crops, walks and traces with points and ranges from the input on a
//      small image: every visited pixel lies inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "barcode/BarcodeData.h"
#include "barcode/oned/Code39SymbolReader.h"
#include "barcode/scanline/Code128Detector.h"
#include "barcode/scanline/Code39Detector.h"
#include "barcode/scanline/EdgeTracer.h"
#include "barcode/scanline/LineWalk.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/BarcodeCallbackAdapter.h"

using namespace qzx::scanline;

namespace {

class QuietDelegate : public qzx::RecognizerDelegate {};

// Answers every callback with a fixed value or does nothing, so a detector's path depends on the
// image alone.
class QuietAdapter : public qzx::BarcodeCallbackAdapter {
public:
    QuietAdapter() : qzx::BarcodeCallbackAdapter(delegate_) {}
    void onDetectionStarted() override {}
    bool onPointsDetected(const std::vector<cv::Point>&, cv::Size, bool) override { return true; }
    void onRecognitionStarted() override {}
    cv::Mat* debugImage() override { return nullptr; }
    void showDebugImage() override {}

private:
    QuietDelegate delegate_;
};

// The using-declaration makes matchSymbol public here, which lets edgeLists feed it raw edges
// without an image.
struct Probe128 : Code128Detector {
    using Code128Detector::matchSymbol;
};
struct Probe39 : Code39Detector {
    using Code39Detector::matchSymbol;
};

void image(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const int width = 1 + data[1] % 120;
    const int height = 1 + data[2] % 120;
    cv::Mat gray(height, width, CV_8UC1, cv::Scalar(255));
    // Bytes 0 to 2 hold the stage, width and height, so pixels start at byte 3. Short input leaves
    // the rest white, and bytes beyond the image are ignored.
    for (size_t i = 3; i < size && i - 3 < gray.total(); ++i) gray.data[i - 3] = data[i];
    QuietAdapter adapter;
    {
        Code39Detector detector;
        qzx::BarcodeData result;
        const int status = detector.detect(gray, result, adapter, true);
        if (status == 0) {
            const std::string& text = result.stringData;
            // The asterisk is the Code 39 start and stop character, so it must be gone from the
            // text although it frames the symbol.
            if (text.find_first_not_of(qzx::barcode::Code39SymbolReader::kAlphabet) != std::string::npos ||
                text.find('*') != std::string::npos || std::string(result.rawBytes.begin(), result.rawBytes.end()) != text)
                std::abort();
        } else if (!result.stringData.empty()) {
            std::abort();
        }
    }
    {
        Code128Detector detector;
        qzx::BarcodeData result;
        const int status = detector.detect(gray, result, adapter, true);
        // An empty text counts as a failure for Code 128, while the Code 39 check above lets a
        // successful empty read pass.
        if (status == 0 && result.stringData.empty()) std::abort();
        if (status != 0 && !result.stringData.empty()) std::abort();
    }
}

// Turns bytes into a non-decreasing list of edge positions, each step 0 to 7.75 in quarters. Bytes
// 4, 0, 33 give 1.0, 1.0, 1.25, so duplicate edges occur. At most 64 edges are made, which bounds
// the last position by 496.
std::vector<float> edgesFrom(const uint8_t* data, size_t size) {
    std::vector<float> edges;
    float at = 0;
    for (size_t i = 0; i < size && edges.size() < 64; ++i) {
        at += static_cast<float>(data[i] % 32) * 0.25f;
        edges.push_back(at);
    }
    return edges;
}

void edgeLists(const uint8_t* data, size_t size) {
    const std::vector<float> edges = edgesFrom(data, size);
    // The decoders get their edges separately from this black line, and edge positions can run far
    // past its 64 pixels.
    ScanLine line(cv::Mat(1, 64, CV_8UC1, cv::Scalar(0)), ScanLine::kRow, 3);
    line.regionCheck = 0;
    Code128RowDecoder c128;
    Code39RowDecoder c39;
    for (RowDecoder* decoder : {static_cast<RowDecoder*>(&c128), static_cast<RowDecoder*>(&c39)}) {
        StartStop found;
        const int status = decoder->findStartStop(line, edges, found);
        // Holds in both directions: status 0 needs at least one of start or stop, and finding
        // either one needs status 0.
        if ((status == 0) != (found.startFound || found.stopFound)) std::abort();
    }
    Probe128 p128;
    Probe39 p39;
    for (bool reversed : {false, true}) {
        int32_t code = -1;
        int status = -1;
        p128.matchSymbol(edges, reversed, code, status);
        // Code 128 has symbol values 0 to 106, the start and stop symbols included.
        if (status == 0 && (code < 0 || code > 106)) std::abort();
        p39.matchSymbol(edges, reversed, code, status);
        // Here the code is a character rather than a symbol value, so it is looked up in the
        // alphabet.
        if (status == 0 && qzx::barcode::Code39SymbolReader::kAlphabet.find(static_cast<char>(code)) == std::string::npos)
            std::abort();
    }
}

// Fails when a visited point lies outside `size`.
class BoundedCollector : public PixelVisitor {
public:
    explicit BoundedCollector(cv::Size size) : size_(size) {}
    void visit(int32_t x, int32_t y) override {
        if (x < 0 || y < 0 || x >= size_.width || y >= size_.height) std::abort();
    }
    // Only a capacity request; nothing is stored, so it can be ignored.
    void reserve(size_t) override {}

private:
    cv::Size size_;
};

void geometry(const uint8_t* data, size_t size) {
    if (size < 12) return;
    // Maps a byte to -64 to 191, so points fall on all sides of the 50 x 40 image as well as in
    // it. The highest index used below is 11, hence the size check above.
    auto coord = [&](size_t i) { return static_cast<int>(data[i]) - 64; };
    cv::Mat img(40, 50, CV_8UC1);
    for (int i = 0; i < img.rows * img.cols; ++i) img.data[i] = data[static_cast<size_t>(i) % size];
    ScanLine line(img.row(std::abs(coord(1)) % 40), ScanLine::kRow, 0);
    line.crop(coord(2), coord(3));
    // Whatever ends the crop is given, even reversed or outside, the length may not exceed 49, one
    // less than the row's 50 pixels.
    if (line.length() > 49) std::abort();
    BoundedCollector bounded(img.size());
    walkAcross({coord(4), coord(5)}, {coord(6), coord(7)}, {coord(8), coord(9)}, img.size(), bounded, data[10] % 80,
               data[11] % 10);
    EdgeTracer tracer(data[0] % 2);
    EdgeTraceParams params;
    // Bytes 8 to 11 already served the walk and are used again here, which keeps the smallest
    // useful input at 12 bytes.
    params.orientation = data[10] % 2;
    params.direction = data[11] % 2;
    params.radius = 1 + data[9] % 2;
    params.moduleWidth = 2.0f;
    EdgeTrace trace;
    const cv::Point start(coord(4), coord(5));
    tracer.traceEdge(img, start, params, data[8] % 2, std::nullopt, trace);
    for (size_t i = 0; i < trace.points.size(); ++i) {
        const cv::Point p = trace.points[i];
        // The start comes from the input and may lie outside the image, so it alone is exempt;
        // every other traced point must be inside.
        if (p != start && (p.x < 0 || p.y < 0 || p.x >= img.cols || p.y >= img.rows)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Only the edge stage drops the selector byte. The other two index from the whole input, and
    // geometry reads byte 0 again for the tracer: 2 and 5 both select it but give 0 and 1 there.
    switch (data[0] % 3) {
        case 0: image(data, size); break;
        case 1: edgeLists(data + 1, size - 1); break;
        default: geometry(data, size); break;
    }
    return 0;
}
