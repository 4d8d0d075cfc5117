/*
 * Settles doubtful characters of a machine-readable zone by summing their scores over several
 * network passes. readMrzZone keeps the first reading when its weakest leader scores well enough;
 * otherwise the constructor records one position per group, add matches the further readings to
 * these positions by box overlap, and apply writes the winners back into the first reading.
 * Positions and groups are tied together by walking order alone, so the first reading must keep
 * its groups unchanged between construction and apply.
 */
#include "ocr/deep/MrzReadingVote.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/deep/networks/OcrNetworkPass.h"

namespace ocr {

namespace {

namespace alloc = qzx::allocator;

// A reading's records through its handles; used inside an arena run.
struct View {
    const CharBox* boxes;
    CharScore* scores;
    size_t count;
    alloc::Block* const* cells;
    size_t cellCount;

    // The smaller of the two record counts becomes the bound, so an index below count has both a
    // box and a score.
    explicit View(const DeepOcrDetections& d)
        : boxes(reinterpret_cast<const CharBox*>(d.boxes->data)),
          scores(reinterpret_cast<CharScore*>(d.scores->data)),
          count(std::min(d.boxes->size / sizeof(CharBox), d.scores->size / sizeof(CharScore))),
          cells(reinterpret_cast<alloc::Block* const*>(d.cells->data)),
          cellCount(d.cells->size / sizeof(alloc::Block*)) {}

    // Every group whose leader is a record, cell by cell.
    template <typename F>
    void forEachGroup(F&& f) const {
        for (size_t c = 0; c < cellCount; ++c) {
            if (cells[c] == nullptr || cells[c]->data == nullptr) continue;
            auto* groups = reinterpret_cast<CharGroup*>(cells[c]->data);
            for (size_t g = 0; g < cells[c]->size / sizeof(CharGroup); ++g)
                if (groups[g].leader < count) f(groups[g]);
        }
    }

    // The leader's and the members' characters and probabilities.
    template <typename F>
    void forEachReading(const CharGroup& g, F&& f) const {
        // The leader goes first and addTo keeps that order, which is what lets the leader win a
        // tie in apply.
        f(scores[g.leader]);
        for (unsigned m = 0; m < std::min<unsigned>(g.memberCount, CharGroup::kMaxMembers); ++m)
            if (g.members[m] < count) f(scores[g.members[m]]);
    }
};

// Intersection over union, or 0 when the union has no area. Two 10 x 10 boxes set 5 pixels apart
// share 50 of 150, about 0.33, and match under kMrzLeastOverlap; at 6 pixels they share 40 of 160
// and do not.
float overlap(const CharBox& a, const CharBox& b) {
    const float iw = std::max(0.0f, std::min(a.x1, b.x1) - std::max(a.x0, b.x0));
    const float ih = std::max(0.0f, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
    const float united = (a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - iw * ih;
    return united > 0.0f ? iw * ih / united : 0.0f;
}

void addTo(std::vector<std::pair<uint16_t, float>>& sums, const CharScore& s) {
    for (auto& sum : sums)
        if (sum.first == s.code) {
            sum.second += s.score;
            return;
        }
    sums.emplace_back(s.code, s.score);
}

}  // namespace

MrzReadingVote::MrzReadingVote(const DeepOcrDetections& first) {
    alloc::beginRun();
    const View view(first);
    // Each group adds one entry to both boxes_ and sums_, so an index means the same position in
    // either.
    view.forEachGroup([&](const CharGroup& g) {
        boxes_.push_back(view.boxes[g.leader]);
        auto& sums = sums_.emplace_back();
        view.forEachReading(g, [&](const CharScore& s) { addTo(sums, s); });
    });
    alloc::endRun();
}

void MrzReadingVote::add(const DeepOcrDetections& further, MrzReReading how) {
    alloc::beginRun();
    const View view(further);
    // The group pointers lead into the arena, so the matching below has to finish before endRun.
    std::vector<std::pair<CharBox, const CharGroup*>> leaders;
    const float shift = static_cast<float>(how.shift);
    view.forEachGroup([&](const CharGroup& g) {
        const CharBox& b = view.boxes[g.leader];
        // The border was added after the scaling, so the shift comes off first: with scale 1.2 and
        // shift 1, x = 121 maps back to (121 - 1) / 1.2 = 100.
        leaders.push_back({{(b.x0 - shift) / how.scale, (b.y0 - shift) / how.scale, (b.x1 - shift) / how.scale,
                            (b.y1 - shift) / how.scale},
                           &g});
    });
    for (size_t i = 0; i < boxes_.size(); ++i) {
        const CharGroup* best = nullptr;
        float most = kMrzLeastOverlap;
        for (const auto& [box, group] : leaders) {
            const float o = overlap(box, boxes_[i]);
            if (o >= most) most = o, best = group;
        }
        // A position without a match gains nothing from this reading. A match may bring in a
        // character the first reading lacked here, and apply can still choose it.
        if (best) view.forEachReading(*best, [&](const CharScore& s) { addTo(sums_[i], s); });
    }
    alloc::endRun();
}

void MrzReadingVote::apply(DeepOcrDetections& first) const {
    alloc::beginRun();
    const View view(first);
    size_t i = 0;
    view.forEachGroup([&](CharGroup& g) {
        if (i >= sums_.size()) return;
        const auto& sums = sums_[i++];
        auto won = sums.begin();
        // The strict comparison leaves a tie with the earlier entry. A leader at 0.6 loses to a
        // member at 0.3 once further readings add 0.5 to that member's character.
        for (auto s = sums.begin(); s != sums.end(); ++s)
            if (s->second > won->second) won = s;
        if (won == sums.end() || won->first == view.scores[g.leader].code) return;
        for (unsigned m = 0; m < std::min<unsigned>(g.memberCount, CharGroup::kMaxMembers); ++m) {
            if (g.members[m] < view.count && view.scores[g.members[m]].code == won->first) {
                // The swap keeps the old leader among the members, where settling the zone's
                // places can still find it.
                std::swap(g.leader, g.members[m]);
                return;
            }
        }
        view.scores[g.leader].code = won->first;
    });
    alloc::endRun();
}

float leastLeaderScore(const DeepOcrDetections& reading) {
    float least = 1.0f;
    alloc::beginRun();
    const View view(reading);
    view.forEachGroup([&](const CharGroup& g) { least = std::min(least, view.scores[g.leader].score); });
    alloc::endRun();
    return least;
}

uint32_t mrzZoneScratchSize(uint32_t rows, uint32_t cols) {
    const uint64_t first = ocrScratchSize(DeepOcrModel::Mrz, rows, cols);
    if (first == 0) return 0;
    uint64_t further = 0;
    // The further readings are held one at a time, so only the largest counts. 100 rows at scale
    // 1.2 and shift 1 are sized as 121.
    for (const MrzReReading& how : kMrzReReadings) {
        const auto scaled = [&](uint32_t n) {
            return uint32_t(std::lround(double(n) * double(how.scale))) + uint32_t(how.shift);
        };
        further = std::max<uint64_t>(further, ocrScratchSize(DeepOcrModel::Mrz, scaled(rows), scaled(cols)));
    }
    // The sum is made in 64 bits and capped, so a huge need reports UINT32_MAX instead of wrapping
    // to a small number.
    return uint32_t(std::min<uint64_t>(first + further, UINT32_MAX));
}

DeepOcrDetections readMrzZone(const cv::Mat& image, const std::atomic<bool>* cancel) {
    DeepOcrDetections first = runOcrNetwork(DeepOcrModel::Mrz, image, cancel, kMrzMemberScore);
    if (first.groupCount == 0 || leastLeaderScore(first) >= kMrzSureScore) return first;
    MrzReadingVote vote(first);
    for (const MrzReReading& how : kMrzReReadings) {
        cv::Mat v = image;
        if (how.scale != 1.0f)
            cv::resize(image, v, cv::Size(), how.scale, how.scale, how.scale > 1.0f ? cv::INTER_LINEAR : cv::INTER_AREA);
        if (how.shift > 0) cv::copyMakeBorder(v, v, how.shift, 0, how.shift, 0, cv::BORDER_REPLICATE);
        DeepOcrDetections further = runOcrNetwork(DeepOcrModel::Mrz, extendToPaddedSize(DeepOcrModel::Mrz, v), cancel);
        // The flag is checked before the vote, so a pass during which the cancel came adds
        // nothing, and both readings are released.
        if (cancel != nullptr && cancel->load()) {
            releaseTensorList(further);
            return releaseTensorList(first);
        }
        vote.add(further, how);
        releaseTensorList(further);
    }
    vote.apply(first);
    return first;
}

}  // namespace ocr
