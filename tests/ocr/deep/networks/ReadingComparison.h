#pragma once
// An OCR network's reading as text, its comparison with another reading, and
// the numpy reference's reading of the same model and image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "core/runtime/Allocator.h"
#include "ocr/deep/DeepOcrDetections.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/networks/OcrNetworkPass.h"

namespace ocr::reading {

namespace alloc = qzx::allocator;

// The reading as lines of text: one per detection ("d x0 y0 x1 y1 score
// code"), then one per group ("g cell leader members...").
inline std::string describe(const DeepOcrDetections& d) {
    std::ostringstream out;
    alloc::beginRun();
    const auto* boxes = reinterpret_cast<const CharBox*>(d.boxes->data);
    const auto* scores = reinterpret_cast<const CharScore*>(d.scores->data);
    char line[160];
    for (uint32_t i = 0; i < d.boxes->size / sizeof(CharBox); ++i) {
        std::snprintf(line, sizeof line, "d %.4f %.4f %.4f %.4f %.6f %u\n", boxes[i].x0, boxes[i].y0, boxes[i].x1,
                      boxes[i].y1, scores[i].score, scores[i].code);
        out << line;
    }
    auto* const* cells = reinterpret_cast<alloc::Block* const*>(d.cells->data);
    for (uint32_t c = 0; c < d.cells->size / sizeof(alloc::Block*); ++c) {
        const auto* g = reinterpret_cast<const CharGroup*>(cells[c]->data);
        for (uint32_t k = 0; k < cells[c]->size / sizeof(CharGroup); ++k) {
            out << "g " << c << ' ' << g[k].leader;
            for (uint32_t m = 0; m < g[k].memberCount; ++m) out << ' ' << g[k].members[m];
            out << '\n';
        }
    }
    alloc::endRun();
    return out.str();
}

struct Line {
    char kind = 0;
    std::vector<double> values;
};

inline std::vector<Line> parse(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row)) {
        if (row.empty()) continue;
        std::istringstream fields(row);
        Line line;
        fields >> line.kind;
        double v;
        while (fields >> v) line.values.push_back(v);
        lines.push_back(line);
    }
    return lines;
}

inline bool near(double got, double want, double tolerance) { return std::fabs(got - want) <= tolerance; }

// Detections equal within 1e-3 (scores; box coordinates within 1e-3 or 1e-5
// of their value, the float precision of a page's coordinates) with equal
// codes, and equal groups. Scores closer than the rounding of the matrix
// library and of the convolution's instruction set may come in either
// order, so detections are matched, not compared by position, and groups
// are compared through that matching.
inline void expectSameReading(const std::string& got, const std::string& want, const std::string& what) {
    std::vector<Line> gotDetections, wantDetections, gotGroups, wantGroups;
    for (const Line& l : parse(got)) (l.kind == 'd' ? gotDetections : gotGroups).push_back(l);
    for (const Line& l : parse(want)) (l.kind == 'd' ? wantDetections : wantGroups).push_back(l);
    ASSERT_EQ(gotDetections.size(), wantDetections.size()) << what << "\n" << got << "---\n" << want;
    auto same = [](const Line& a, const Line& b) {
        if (a.values.size() != 6 || b.values.size() != 6 || a.values[5] != b.values[5]) return false;
        if (!near(a.values[4], b.values[4], 1e-3)) return false;
        for (int k = 0; k < 4; ++k)
            if (!near(a.values[k], b.values[k], std::max(1e-3, 1e-5 * std::fabs(b.values[k])))) return false;
        return true;
    };
    const size_t n = wantDetections.size();
    std::vector<int> toWant(n, -1);
    std::vector<bool> taken(n, false);
    for (size_t i = 0; i < n; ++i) {
        // The same place first, then a neighbour in score order.
        for (size_t d = 0; d < n && toWant[i] < 0; ++d)
            for (size_t j : {i + d, i - d})
                if (j < n && !taken[j] && same(gotDetections[i], wantDetections[j])) {
                    toWant[i] = int(j);
                    taken[j] = true;
                    break;
                }
        EXPECT_GE(toWant[i], 0) << what << ": detection " << i << " has no match";
        if (toWant[i] < 0) return;
    }
    auto canonical = [&](const std::vector<Line>& groups, bool map) {
        std::vector<std::vector<double>> out;
        for (const Line& g : groups) {
            std::vector<double> v = g.values;
            for (size_t k = 1; k < v.size() && map; ++k) v[k] = toWant[size_t(v[k])];
            std::sort(v.begin() + std::min<size_t>(2, v.size()), v.end());
            out.push_back(v);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(canonical(gotGroups, true), canonical(wantGroups, false)) << what << "\n" << got << "---\n" << want;
}

inline bool numpyPresent() {
    return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string reference(const std::string& network, const std::string& model, const std::string& image) {
    const std::string command = "/usr/bin/python3 " KELVATRI_SOURCE_DIR
                                "/tools/ocr-network-reference/ocr_network_reference.py --network " +
                                network + " --model " + model + " --image " + image;
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

/// Reads the probe image with the pass of a bound network (as the numpy
/// reference reads it: the Mrz network's further readings left out) and
/// expects the reading recorded in the golden file and, when numpy is there,
/// the numpy reference's reading of the model file. Returns the reading's
/// group count.
inline int expectProbeReading(DeepOcrModel model, const std::string& network, const std::string& modelFile,
                              const std::string& probe, const std::string& golden) {
    const cv::Mat image = cv::imread(probe, cv::IMREAD_GRAYSCALE);
    EXPECT_FALSE(image.empty()) << probe;
    if (image.empty()) return 0;
    DeepOcrDetections d = runOcrNetwork(model, image, nullptr);
    const std::string got = describe(d);
    const int groups = d.groupCount;
    releaseTensorList(d);
    expectSameReading(got, readFile(golden), "golden");
    if (numpyPresent()) expectSameReading(got, reference(network, modelFile, probe), "reference");
    return groups;
}

}  // namespace ocr::reading
