/*
 * Turns a detected PDF417 symbol into decoded data, going from the strict route to the lenient
 * one. The layout must have been read before assembling. Data columns are read in parallel and
 * error-corrected; if that fails, the rows are placed again by their position on a fitted grid and
 * corrected once more. If too few rows were read and uncertain decoding is enabled, the codewords
 * are used without correction, with votes collected over several frames for live images. Those
 * votes outlast a frame and belong to one layout and length, so they are dropped when either
 * changes, after a decode or after too many frames without one.
 */
#include "barcode/pdf417/Pdf417MatrixAssembler.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "barcode/SymbolDecoderDriver.h"
#include "barcode/pdf417/Pdf417BitstreamDecoder.h"
#include "barcode/pdf417/Pdf417BoundaryGrid.h"
#include "barcode/pdf417/Pdf417ErrorCorrector.h"
#include "barcode/scanline/EdgeExtractor.h"
#include "core/runtime/ParallelLoop.h"

namespace qzx::barcode {

namespace {

constexpr int kStatusOk = scanline::ScanStatus::kSuccess;
constexpr int kStatusFailed = scanline::ScanStatus::kNothingFound;

int32_t erasuresIn(const Pdf417ColumnRows& column) {
    return static_cast<int32_t>(
        std::count_if(column.rows.begin(), column.rows.end(), [](const Pdf417Codeword& r) { return r.erasure; }));
}

}  // namespace

Pdf417MatrixAssembler::Pdf417MatrixAssembler(Ref<mv::PixelConverter> converter) : converter_(std::move(converter)) {
    if (!converter_) converter_ = mv::makeGrayConverter();
}

void Pdf417MatrixAssembler::reset() {
    layout.reset();
    votesFirstPass.clear();
    votesSecondPass.clear();
    // A key of -1 matches no real layout, so the next uncertain frame starts its votes anew.
    votedFor_.fill(-1);
    framesWithoutDecode_ = 0;
}

void Pdf417MatrixAssembler::noteFrameWithoutDecode() {
    // With no votes held there is nothing to expire, so the counter stands still. Otherwise the
    // votes go once kMaxFramesWithoutDecode such calls have been counted.
    if (votesFirstPass.frames() == 0 && votesSecondPass.frames() == 0) return;
    if (++framesWithoutDecode_ < kMaxFramesWithoutDecode) return;
    votesFirstPass.clear();
    votesSecondPass.clear();
    framesWithoutDecode_ = 0;
}

// The corrections have to be set before the indicators are read, because the column readers later
// take them from the indicator reader. Both filter kinds work on the same profiles, and the second
// is tried only if the first gives no valid layout.
int Pdf417MatrixAssembler::readLayout(Pdf417LayoutReader::Indicator rules, const cv::Mat& image, float barCorrection,
                                      float spaceCorrection, const std::vector<cv::Point>& left,
                                      const std::vector<cv::Point>& right) {
    layout.reset();
    layout.indicatorReader.barCorrection = barCorrection;
    layout.indicatorReader.spaceCorrection = spaceCorrection;
    Pdf417Profiles profiles;
    const int status = sampleRowProfiles(image, left, right, converter_, profiles);
    if (status != kStatusOk) return status;
    if (layout.readRowIndicators(rules, profiles, 0) == kStatusOk) return kStatusOk;
    return layout.readRowIndicators(rules, profiles, 1);
}

// Runs at the same time as other columns, so it uses its own clone of the converter and writes to
// its own column alone. If sampling fails the column stays empty, and countReadRows then reports
// -1.
void Pdf417MatrixAssembler::readDataColumn(const cv::Mat& image, const std::vector<cv::Point>& left,
                                           const std::vector<cv::Point>& right, size_t column) {
    Pdf417Profiles profiles;
    if (sampleRowProfiles(image, left, right, converter_->clone(), profiles) != kStatusOk) return;
    if (layout.readColumn(profiles, column, 0) == kStatusOk) return;
    // The second reading overwrites the stored rows, so the first is copied to allow a choice
    // between them.
    Pdf417ColumnRows first = layout.columnRows[column];
    const int32_t e0 = erasuresIn(first);
    layout.readColumn(profiles, column, 1);
    const Pdf417ColumnRows& second = layout.columnRows[column];
    const int32_t e1 = erasuresIn(second);
    // The first reading wins with fewer erasures, or when the row counts differ and the second
    // does not have the expected one. Otherwise the second stays, also on equal erasures.
    if (e0 < e1) {
        layout.columnRows[column] = std::move(first);
    } else if (second.rows.size() != first.rows.size() &&
               second.rows.size() != static_cast<size_t>(std::max(layout.rows, 0))) {
        layout.columnRows[column] = std::move(first);
    }
}

int Pdf417MatrixAssembler::assemble(const Pdf417Detection& detection, BarcodeData& data, bool secondPass,
                                    bool stillImage) {
    const int32_t columns = layout.columns;
    if (columns < 1 || columns > Pdf417LayoutReader::kMaxColumns || layout.rows < Pdf417LayoutReader::kMinRows ||
        layout.rows > Pdf417LayoutReader::kMaxRows || layout.ecCodewords() == 0 ||
        layout.columnRows.size() != static_cast<size_t>(columns)) {
        return kStatusFailed;
    }
    // Rows of an earlier attempt must go, or a column that cannot be sampled now would still show
    // its old content.
    for (Pdf417ColumnRows& column : layout.columnRows) column.rows.clear();

    struct Task {
        const std::vector<cv::Point>* left;
        const std::vector<cv::Point>* right;
        size_t column;
    };
    std::vector<Task> tasks;
    const auto& lines = detection.lines;
    // Data columns start at the third boundary line, and each is enclosed by two neighbouring
    // lines. From the other side the order is mirrored: with 4 columns, k = 2 is column 3 and k =
    // 5 is column 0. No two tasks share a column.
    for (size_t k = 2; k + 1 < lines.size() && k < static_cast<size_t>(columns) + 2; ++k) {
        if (detection.side == 1) {
            tasks.push_back({&lines[k], &lines[k + 1], k - 2});
        } else {
            tasks.push_back({&lines[k + 1], &lines[k], static_cast<size_t>(columns) + 1 - k});
        }
    }
    parallelForBlocks(tasks.size(), [&](unsigned, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) readDataColumn(detection.image, *tasks[i].left, *tasks[i].right, tasks[i].column);
    });

    // Columns that disagree on their length are cut to the median of their read lengths, so that
    // one overlong column does not spoil the rest. For 20, 22, 23 and 24 rows the upper middle
    // value, 23, is taken.
    if (uncertainDecoding && layout.countReadRows() == -1) {
        std::vector<int32_t> counts;
        for (const Pdf417ColumnRows& column : layout.columnRows) {
            counts.push_back(static_cast<int32_t>(column.rows.size()) - column.trailingErasures());
        }
        std::sort(counts.begin(), counts.end());
        const int32_t median = counts[counts.size() / 2];
        if (median < layout.rows && median > 0) {
            for (Pdf417ColumnRows& column : layout.columnRows) column.trimToRows(static_cast<size_t>(median));
        }
    }

    const int32_t read = layout.countReadRows();
    // The number of matrix rows the check codewords would fill; up to half of them may be missing.
    // Level 4 has 32 check codewords, so 4 columns give 8, and a symbol of 24 rows needs 20 read.
    const int32_t perColumn = layout.ecCodewords() / columns;
    const bool enoughRows = read != -1 && read >= layout.rows - perColumn / 2;
    if (enoughRows) {
        data.dataIsUncertain = false;
        if (correctAndDecode(data) == kStatusOk) return kStatusOk;
    }
    if (assembleOnGrid(detection, data) == kStatusOk) return kStatusOk;
    // If enough rows were read and correction still failed, the content is refused and not passed
    // on as uncertain.
    if (read == -1 || enoughRows || !uncertainDecoding) return kStatusFailed;
    return decodeUncertain(data, secondPass, stillImage);
}

// Places rows by geometry instead of counting them, so a column that lost its sequence of clusters
// can still contribute.
int Pdf417MatrixAssembler::assembleOnGrid(const Pdf417Detection& detection, BarcodeData& data) {
    Pdf417BoundaryGrid grid;
    if (!grid.fit(detection.lines, detection.side, layout.columns, layout.rows)) return kStatusFailed;
    std::vector<Pdf417ColumnRows> placed(static_cast<size_t>(layout.columns));
    // Each block fills its own entries of placed and uses the readers of its own columns, so no
    // locking is needed.
    parallelForBlocks(placed.size(), [&](unsigned, size_t begin, size_t end) {
        for (size_t c = begin; c < end; ++c) placeColumnRows(detection, grid, c, placed[c]);
    });
    // The rows read by the cluster rule stay for the uncertain path.
    placed.swap(layout.columnRows);
    const int status = correctAndDecode(data);
    // The swap back comes before the status check, so the earlier rows return on success and
    // failure alike.
    placed.swap(layout.columnRows);
    if (status != kStatusOk) return kStatusFailed;
    data.dataIsUncertain = false;
    return kStatusOk;
}

// Samples the column densely from top to bottom and lets the profiles vote for the symbol rows
// they cross. The output has exactly one entry per symbol row, read or erased.
void Pdf417MatrixAssembler::placeColumnRows(const Pdf417Detection& detection, const Pdf417BoundaryGrid& grid,
                                            size_t column, Pdf417ColumnRows& out) {
    const int32_t rows = layout.rows;
    const auto columns = static_cast<size_t>(layout.columns);
    // The column's left and right boundary, as the column tasks pair them.
    const size_t k = detection.side == 1 ? column + 2 : columns + 1 - column;
    const size_t left = detection.side == 1 ? k : k + 1;
    const size_t right = detection.side == 1 ? k + 1 : k;
    const cv::Point2f topLeft = grid.top[left], bottomLeft = grid.bottom[left];
    const cv::Point2f topRight = grid.top[right], bottomRight = grid.bottom[right];
    const double span = std::max(cv::norm(bottomLeft - topLeft), cv::norm(bottomRight - topRight));
    // At least three profiles per symbol row, or one per pixel of the longer side if that is more:
    // 24 rows over 50 pixels give 72 profiles, over 300 pixels 300.
    const int32_t count = std::max(3 * rows, static_cast<int32_t>(std::lround(span)));

    // One profile per pixel row, each with the symbol row its middle lies in.
    scanline::PixelSampler sampler(detection.image, converter_->clone());
    Pdf417Profiles profiles;
    std::vector<double> rowAt;
    profiles.reserve(static_cast<size_t>(count));
    rowAt.reserve(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
        const float f = (static_cast<float>(j) + 0.5f) / static_cast<float>(count);
        const cv::Point2f a = topLeft + f * (bottomLeft - topLeft);
        const cv::Point2f b = topRight + f * (bottomRight - topRight);
        const cv::Point pa(static_cast<int>(std::lround(a.x)), static_cast<int>(std::lround(a.y)));
        const cv::Point pb(static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)));
        // A profile that cannot be sampled is left out of both lists, so that profiles and rowAt
        // keep the same indices.
        if (sampleProfile(detection.image.size(), pa, pb, sampler, false) != kStatusOk) continue;
        profiles.push_back(sampler.values);
        // Whole numbers are row centres: with 24 rows and 72 profiles, j = 1 gives 1.5 / 72 * 24 -
        // 0.5 = 0, the middle of the top row. An upside-down symbol counts from the other end.
        const double r = static_cast<double>(f) * rows - 0.5;
        rowAt.push_back(layout.reversed ? rows - 1 - r : r);
    }
    Pdf417ColumnReader& reader = *layout.columnReaders[column];
    reader.selectFilterKind(0);
    std::vector<Pdf417Codeword> codewords;
    reader.readCodewords(profiles, codewords);

    // A codeword read as measured counts for the row of its cluster within
    // one row of where its profile lies; a row takes the value most of its
    // profiles agree on (at least two, more than any other value), else it is
    // an erasure.
    std::vector<std::map<int32_t, int32_t>> votes(static_cast<size_t>(rows));
    // The lookup in rowAt relies on the reader giving one codeword per profile, in the same order.
    for (size_t i = 0; i < codewords.size(); ++i) {
        const Pdf417Codeword& cw = codewords[i];
        // A codeword whose cluster needed a repair is too often a damaged
        // one read as another.
        if (cw.unread || cw.value < 0 || cw.cost > 0 || (cw.cluster != 0 && cw.cluster != 3 && cw.cluster != 6)) {
            continue;
        }
        const auto nearest = static_cast<int32_t>(std::lround(rowAt[i]));
        // Three neighbouring rows have three different clusters, so at most one of them fits. At
        // 7.4, cluster 3 votes for row 7 and cluster 6 for row 8, but cluster 0 would mean row 6,
        // which is 1.4 away, and is ignored.
        for (int32_t r = nearest - 1; r <= nearest + 1; ++r) {
            if (r < 0 || r >= rows || (r % 3) * 3 != cw.cluster || std::fabs(r - rowAt[i]) > 1.0) continue;
            ++votes[static_cast<size_t>(r)][cw.value];
        }
    }
    out.rows.clear();
    for (const auto& histogram : votes) {
        int32_t value = -1, best = 0, second = 0;
        for (const auto& [v, n] : histogram) {
            if (n > best) {
                second = best;
                best = n;
                value = v;
            } else if (n > second) {
                second = n;
            }
        }
        if (best >= 2 && best > second) {
            Pdf417Codeword row;
            row.value = value;
            row.erasure = false;
            row.support = best;
            out.rows.push_back(row);
        } else {
            out.rows.push_back(Pdf417ColumnRows::erasureRow());
        }
    }
}

// Refuses correction when erasures would use up nearly all check codewords, since little would be
// left to expose a wrong result. The reserve is counted in errors, which cost two codewords each,
// and two more are held back. At level 2 there are 8 check codewords, so erasures plus twice the
// reserve may reach 6.
bool Pdf417MatrixAssembler::correctionAttempted(int32_t erasures, int32_t ecLevel) {
    if (ecLevel < 0 || ecLevel > Pdf417LayoutReader::kMaxEcLevel) return false;
    const int32_t nEC = 2 << ecLevel;
    return erasures + 2 * kReserve[static_cast<size_t>(ecLevel)] <= nEC - 2;
}

// Reads whatever rows layout.columnRows holds at the moment, which is why assembleOnGrid swaps its
// own rows in before calling.
int Pdf417MatrixAssembler::correctAndDecode(BarcodeData& data) {
    const int32_t rows = layout.rows;
    const int32_t columns = layout.columns;
    const int32_t nEC = layout.ecCodewords();
    if (rows < 1 || columns < 1 || nEC == 0 || layout.columnRows.size() != static_cast<size_t>(columns) ||
        rows * columns <= nEC) {
        return scanline::ScanStatus::kErrorCorrection;
    }
    std::vector<int32_t> matrix(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
    std::vector<int32_t> erasures;
    for (int32_t c = 0; c < columns; ++c) {
        const std::vector<Pdf417Codeword>& column = layout.columnRows[static_cast<size_t>(c)].rows;
        for (int32_t i = 0; i < rows; ++i) {
            // The matrix is row by row while the rows are stored by column: with 4 columns, row 2
            // of column 1 has index 9.
            const int32_t index = c + columns * i;
            // Rows a column lacks at the bottom are unknown, not zero.
            if (static_cast<size_t>(i) >= column.size() || column[static_cast<size_t>(i)].erasure ||
                column[static_cast<size_t>(i)].value < 0) {
                erasures.push_back(index);
            } else {
                matrix[static_cast<size_t>(index)] = column[static_cast<size_t>(i)].value;
            }
        }
    }
    std::sort(erasures.begin(), erasures.end());
    const int32_t e = static_cast<int32_t>(erasures.size());
    if (!correctionAttempted(e, layout.ecLevel)) return scanline::ScanStatus::kErrorCorrection;
    if (!Pdf417ErrorCorrector::decode(matrix, nEC, erasures).ok()) return scanline::ScanStatus::kErrorCorrection;
    // Only the data codewords (the length descriptor first) are decoded.
    matrix.resize(matrix.size() - static_cast<size_t>(nEC));
    // The corrected length is not clamped: after a successful correction it has to stand as it is.
    return decodeCodewords(makeCounted<IntArray>(std::move(matrix)), data, false);
}

// Takes the codewords as read, so the result is marked uncertain from the start. The first
// codeword is the data length, and one outside the symbol's data capacity ends the attempt, as
// nothing else tells where the data stops.
int Pdf417MatrixAssembler::decodeUncertain(BarcodeData& data, bool secondPass, bool stillImage) {
    data.dataIsUncertain = true;
    const int32_t columns = layout.columns;
    const std::vector<Pdf417ColumnRows>& cols = layout.columnRows;
    if (cols[0].rows.empty()) return kStatusFailed;
    const int32_t length = cols[0].rows[0].value;
    const int32_t capacity = layout.rows * columns - layout.ecCodewords();
    if (length < 1 || length > capacity) return kStatusFailed;

    std::vector<int32_t> gathered;
    gathered.reserve(static_cast<size_t>(length));
    // Rounded up to whole rows: 10 codewords in 4 columns take 3 rows, the last of them partly
    // filled.
    const int32_t rowsOfData = (length + columns - 1) / columns;
    bool complete = false;
    for (int32_t i = 0; i < rowsOfData && !complete; ++i) {
        for (int32_t c = 0; c < columns; ++c) {
            const std::vector<Pdf417Codeword>& column = cols[static_cast<size_t>(c)].rows;
            // Gathering ends at the first row a column lacks, because skipping it would shift the
            // codewords that follow.
            if (static_cast<size_t>(i) >= column.size() || static_cast<int32_t>(gathered.size()) >= length) {
                complete = true;
                break;
            }
            gathered.push_back(column[static_cast<size_t>(i)].value);
        }
    }

    if (!stillImage) {
        const std::array<int32_t, 4> key{layout.rows, columns, layout.ecLevel, length};
        CodewordVoteAccumulator& votes = secondPass ? votesSecondPass : votesFirstPass;
        // Both passes share one key, so a change of layout or length, or a reading too unlike the
        // votes so far, clears both sets.
        if (key != votedFor_ || !votes.resembles(gathered)) {
            // Votes of another symbol (or another reading of its layout) are
            // never merged with these.
            votesFirstPass.clear();
            votesSecondPass.clear();
            votedFor_ = key;
        }
        votes.add(gathered);
        IntArrayHandle voted;
        // When the vote or the decoding fails, the votes are kept, so that further frames can add
        // to them.
        if (votes.vote(voted) != kStatusOk) return kStatusFailed;
        if (decodeCodewords(voted, data, true) != kStatusOk) return kStatusFailed;
        votesFirstPass.clear();
        votesSecondPass.clear();
        framesWithoutDecode_ = 0;
        return kStatusOk;
    }

    if (gathered.empty()) return kStatusFailed;
    IntArrayHandle codewords = makeCounted<IntArray>(gathered.size() + 1);
    std::vector<int32_t>& v = codewords->values;
    for (size_t i = 0; i < gathered.size(); ++i) {
        // A single image has no votes to fill a gap, so the data ends at the first unread codeword
        // and the length is shortened to match. With a gap at index 25 the length becomes 25,
        // covering indices 0 to 24.
        if (gathered[i] == -1) {
            v[0] = static_cast<int32_t>(i);
            break;
        }
        v[i] = gathered[i];
    }
    v[0] = std::min(v[0], static_cast<int32_t>(gathered.size()));
    return decodeCodewords(codewords, data, true) == kStatusOk ? kStatusOk : kStatusFailed;
}

// The last step of the corrected and the uncertain route. The output is written only after the
// bitstream has decoded, so a failure here leaves text and bytes as they were. Clamping changes
// the length inside the array passed in.
int Pdf417MatrixAssembler::decodeCodewords(const IntArrayHandle& codewords, BarcodeData& data, bool clampLength) const {
    if (!codewords || codewords->values.empty()) return scanline::ScanStatus::kFramingOrCheck;
    std::vector<int32_t>& v = codewords->values;
    // An unreliable length must not point past the array: with 30 entries a length of 45 becomes
    // 29.
    if (clampLength && v[0] >= static_cast<int32_t>(v.size())) v[0] = static_cast<int32_t>(v.size()) - 1;
    // A descriptor below 1 describes no symbol; it is not an empty one.
    if (v[0] < 1) return scanline::ScanStatus::kFramingOrCheck;
    auto outcome = Pdf417BitstreamDecoder::decode(codewords);
    if (!outcome.ok() || !outcome.value()) return scanline::ScanStatus::kFramingOrCheck;
    const auto& decoded = outcome.value();
    data.stringData = decoded->text ? decoded->text->text : std::string();
    // Cleared first, because a result without byte segments would otherwise keep the bytes of an
    // earlier one.
    data.rawBytes.clear();
    if (decoded->byteSegments) assignRawBytesFromSegments(data, *decoded->byteSegments);
    return kStatusOk;
}

}  // namespace qzx::barcode
