/*
 * Keeps per-line results for one image in a cache reached through a thread-local pointer. A Scope
 * sets the pointer and restores the former one when it ends, so nested scopes must end in reverse
 * order. Readers call forImage, then fill or reuse entries; stripe evidence and the per-line
 * answers drawn from it are computed on first request.
 */
#include "barcode/scanline/ScanLineEdgeCache.h"

#include "barcode/oned/StripeEvidence.h"

namespace qzx::scanline {

namespace {

thread_local ScanLineEdgeCache* current = nullptr;

bool sameImage(const cv::Mat& a, const cv::Mat& b) {
    // Compares the pixel address and shape, not the contents, so a clone with equal pixels does
    // not match.
    return a.data == b.data && a.rows == b.rows && a.cols == b.cols && a.step[0] == b.step[0] &&
           a.type() == b.type();
}

}  // namespace

ScanLineEdgeCache::ScanLineEdgeCache(const cv::Mat& image) : image_(image) {}

ScanLineEdgeCache::~ScanLineEdgeCache() = default;

ScanLineEdgeCache::Scope::Scope(const cv::Mat& image) : cache_(new ScanLineEdgeCache(image)), previous_(current) {
    current = cache_.get();
}

ScanLineEdgeCache::Scope::~Scope() { current = previous_; }

ScanLineEdgeCache* ScanLineEdgeCache::forImage(const cv::Mat& image) {
    if (current == nullptr || image.empty() || !sameImage(current->image_, image)) return nullptr;
    return current;
}

ScanLineEdgeCache::Entry& ScanLineEdgeCache::entry(size_t line, float scale, int filterKind) {
    Pass* pass = nullptr;
    for (Pass& p : passes_) {
        if (p.scale == scale && p.filterKind == filterKind) pass = &p;
    }
    if (pass == nullptr) {
        passes_.push_back(Pass{scale, filterKind, {}});
        pass = &passes_.back();
    }
    // Growing the list can move its entries, so a reference from an earlier call may not survive a
    // request for a higher line of the same pass.
    if (line >= pass->lines.size()) pass->lines.resize(line + 1);
    return pass->lines[line];
}

size_t ScanLineEdgeCache::filledCount() const {
    size_t n = 0;
    for (const Pass& p : passes_) {
        for (const Entry& e : p.lines) n += e.filled ? 1 : 0;
    }
    return n;
}

const barcode::StripeEvidence& ScanLineEdgeCache::stripes() {
    if (!stripes_) stripes_ = std::make_unique<barcode::StripeEvidence>(image_);
    return *stripes_;
}

bool ScanLineEdgeCache::nearStripes(size_t line, const ScanLine& placed) {
    if (line >= nearStripes_.size()) nearStripes_.resize(line + 1, -1);
    int8_t& known = nearStripes_[line];
    if (known < 0) {
        known = stripes().nearLine(placed.orientation == ScanLine::kRow, placed.index, kLineTolerance) ? 1 : 0;
    }
    return known != 0;
}

}  // namespace qzx::scanline
