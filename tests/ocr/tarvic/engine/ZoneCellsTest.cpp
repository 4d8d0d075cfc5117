// The cells of a machine-readable zone's line: the grid, the borders between
// glyphs run together, the ink of a cell and the second reading of a cell.

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/ResourceBundle.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/ZoneCells.h"
#include "ocr/tarvic/engine/ZonePage.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/ZoneText.h"

namespace ocr {
namespace {

/// A zone of two lines of 44 drawn in OCR-B at 30 pixels.
const std::vector<std::string> kSpecimen = {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
                                            "L898902C36UTO7408122F1204159ZE184226B<<<<<10"};

/// The specimen drawn and rewritten as the zone model's page, and the
/// engine whose zone model reads its cells.
class ZoneCellsReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace rendering;
        qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
        LineFont font(kOcrB + "OCRB.otf", 30);
        ASSERT_TRUE(font.ok());
        zone = renderZone(font, 30, kSpecimen, 1.6);
        ASSERT_EQ(zone.glyphs.size(), 88u);
        page = zonePage(zone.image);
        options.documentType_ = 11;
    }
    void TearDown() override { qzx::setResourcesBundlePath(""); }

    /// The specimen's characters placed on its glyphs' ink boxes, each read
    /// right and certain of it.
    TarvicResult readRight() const {
        TarvicResult result;
        for (size_t l = 0; l < 2; ++l) {
            TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
            for (size_t i = 0; i < 44; ++i) {
                TarvicChar& c = line.chars_.emplace_back();
                c.line_ = &line;
                c.box_ = zone.glyphs[44 * l + i].ink;
                c.value_ = kSpecimen[l][i];
                c.score_ = 1.0f;
                c.candidates_ = {{c.value_, 0, 1.0f, true, 2}};
            }
        }
        return result;
    }
    TarvicImageSet images() const { return TarvicImageSet(zone.image, zone.image, page); }

    rendering::RenderedLine zone;
    cv::Mat page;
    TarvicEngine engine;
    TarvicEngineOptions options;
};

TEST(ZoneCellsTest, StraightLinesByLeastSquares) {
    const auto line = fitLine({{0, 10}, {1, 22}, {2, 34}});
    EXPECT_DOUBLE_EQ(line.first, 10.0);
    EXPECT_DOUBLE_EQ(line.second, 12.0);
    // Off the line by +1, -2, +1: the slope and the offset keep.
    const auto noisy = fitLine({{0, 11}, {1, 20}, {2, 35}});
    EXPECT_DOUBLE_EQ(noisy.second, 12.0);
    EXPECT_DOUBLE_EQ(noisy.first, 10.0);
    EXPECT_EQ(fitLine({{3, 7}, {3, 9}}), (std::pair<double, double>{8.0, 0.0}));
    EXPECT_EQ(fitLine({}), (std::pair<double, double>{0.0, 0.0}));
    const ZoneCellGrid grid{10, 12, 40, -0.5};
    EXPECT_DOUBLE_EQ(grid.column(3), 46.0);
    EXPECT_DOUBLE_EQ(grid.row(4), 38.0);
}

TEST(ZoneCellsTest, BordersLieWhereLeastInkIs) {
    // Rows 0 to 9 of a mask; column x holds ink[x] dark pixels. The pitch
    // of 10 lets a border move 3 columns from the middle between cells.
    const auto mask = [](const std::vector<int>& ink) {
        cv::Mat m(10, int(ink.size()), CV_8UC1, cv::Scalar(0));
        for (size_t x = 0; x < ink.size(); ++x) m(cv::Rect(int(x), 0, 1, ink[x])).setTo(255);
        return m;
    };
    const struct {
        const char* what;
        std::vector<int> ink;
        double column;
        int32_t border;
    } cases[] = {
        {"the least ink 3 columns right", {9, 9, 9, 9, 9, 9, 9, 9, 2, 9, 9, 9}, 5.0, 8},
        {"4 columns right: the least within reach", {9, 9, 9, 9, 9, 9, 5, 9, 9, 0, 9, 9}, 5.0, 6},
        {"two as little, the nearer", {9, 9, 1, 9, 9, 9, 1, 9, 9, 9, 9, 9}, 5.0, 6},
        {"two as near, the left", {9, 9, 9, 9, 1, 9, 1, 9, 9, 9, 9, 9}, 5.0, 4},
        {"even ink: the middle", std::vector<int>(12, 4), 5.4, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(cellBorder(mask(c.ink), c.column, 10.0, 0, 10), c.border) << c.what;
    // Only the rows given count.
    cv::Mat m = mask({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    m(cv::Rect(7, 5, 1, 5)).setTo(0);
    EXPECT_EQ(cellBorder(m, 5.0, 10.0, 5, 10), 7);
    EXPECT_EQ(cellBorder(m, 5.0, 10.0, 0, 5), 5);
}

TEST(ZoneCellsTest, ACharacterStandsAloneNearItsCellsMiddle) {
    // Cells 20 pixels apart, the first middle at column 10; boxes 10 high.
    const ZoneCellGrid grid{10, 20, 5, 0};
    const auto cellsOf = [&](const std::vector<cv::Rect>& boxes, int32_t width) {
        std::vector<TarvicChar> chars(boxes.size());
        std::vector<TarvicChar*> pointers;
        for (size_t i = 0; i < boxes.size(); ++i) chars[i].box_ = boxes[i], pointers.push_back(&chars[i]);
        return lonelyCells(pointers, grid, width);
    };
    // Middles 6 (0.3 of the pitch) and 7 off: the first belongs to its cell.
    EXPECT_EQ(cellsOf({cv::Rect(12, 0, 8, 10), cv::Rect(33, 0, 8, 10)}, 3), (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(cellsOf({cv::Rect(-1, 0, 10, 10), cv::Rect(34, 0, 6, 10)}, 3), (std::vector<int32_t>{0, -1}));
    // Half a pixel further (6.5, 0.325 of the pitch) is too far.
    EXPECT_EQ(cellsOf({cv::Rect(12, 0, 9, 10)}, 3), (std::vector<int32_t>{-1}));
    // 27 pixels wide stands alone, 28 (1.4 pitches) is glyphs run together.
    EXPECT_EQ(cellsOf({cv::Rect(-3, 0, 27, 10), cv::Rect(16, 0, 28, 10)}, 3), (std::vector<int32_t>{0, -1}));
    // Two in one cell, and a cell past the line's width.
    EXPECT_EQ(cellsOf({cv::Rect(6, 0, 4, 10), cv::Rect(11, 0, 4, 10), cv::Rect(46, 0, 8, 10)}, 2),
              (std::vector<int32_t>{-1, -1, -1}));
}

TEST(ZoneCellsTest, AGridIsFittedOnlyFromHalfItsCells) {
    // Characters alone in cells 0, 2, 4, 6 and 8 of a grid that lies 2
    // pixels left of theirs and 1 row above; 5 of 10 cells fit it, 4 do not.
    std::vector<TarvicChar> chars(5);
    std::vector<TarvicChar*> pointers;
    for (size_t i = 0; i < chars.size(); ++i) {
        chars[i].box_ = cv::Rect(int(40 * i) + 8, 6, 8, 10);
        pointers.push_back(&chars[i]);
    }
    const ZoneCellGrid guess{10, 20, 10, 0};
    const std::optional<ZoneCellGrid> grid = fitGrid(pointers, guess, 10);
    ASSERT_TRUE(grid.has_value());
    EXPECT_DOUBLE_EQ(grid->left, 12.0);
    EXPECT_DOUBLE_EQ(grid->pitch, 20.0);
    EXPECT_DOUBLE_EQ(grid->top, 11.0);
    EXPECT_DOUBLE_EQ(grid->slope, 0.0);
    pointers.pop_back();
    EXPECT_FALSE(fitGrid(pointers, guess, 10).has_value());
}

TEST(ZoneCellsTest, ACellReachesHalfAHeightAboveAndBelowItsRow) {
    // No ink: the borders stay at the middles between cells.
    const cv::Mat ink(100, 100, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(cellBounds(ink, ZoneCellGrid{20, 20, 50, 0}, 1, 20.0), cv::Rect(30, 40, 20, 20));
    EXPECT_EQ(cellBounds(ink, ZoneCellGrid{20, 20, 50, -2}, 2, 16.0), cv::Rect(50, 38, 20, 16));
}

TEST(ZoneCellsTest, TheInkOfACellIsItsLargePieces) {
    cv::Mat ink(40, 40, CV_8UC1, cv::Scalar(0));
    ink(cv::Rect(10, 10, 5, 4)).setTo(255);  // 20 pixels
    ink(cv::Rect(20, 10, 5, 1)).setTo(255);  // 5: a quarter, kept
    ink(cv::Rect(10, 20, 4, 1)).setTo(255);  // 4: dropped
    EXPECT_EQ(cellInkBox(ink, cv::Rect(5, 5, 30, 30)), cv::Rect(10, 10, 15, 4));
    // Cut by the cell's bounds: 12 pixels of the first, 2 of the second
    // are left, too few beside them.
    EXPECT_EQ(cellInkBox(ink, cv::Rect(12, 5, 10, 30)), cv::Rect(12, 10, 3, 4));
    EXPECT_EQ(cellInkBox(ink, cv::Rect(30, 30, 5, 5)), cv::Rect());
    EXPECT_EQ(cellInkBox(ink, cv::Rect(50, 50, 5, 5)), cv::Rect());
}

TEST(ZoneCellsTest, TheCoreOfACellIsItsInkDarkerThanHalfItsOtsuThreshold) {
    // Paper 255; a band of light falling off at 120 sets Otsu's threshold of
    // the cell at 120, so the core is the pixels at most 60. A stem at 0 with
    // a faint top at 54 (lost at a share of 0.4: 48) and a halo of noise at 66
    // beside its lower half (taken in at a share of 0.6: 72).
    cv::Mat page(40, 40, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(7, 8, 4, 24)).setTo(120);
    page(cv::Rect(13, 8, 4, 24)).setTo(0);
    page(cv::Rect(13, 8, 4, 5)).setTo(54);
    page(cv::Rect(17, 19, 3, 13)).setTo(66);
    const cv::Rect cell(5, 5, 24, 30);
    cv::Mat ink(page.size(), CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(cellCoreBox(page, cell, &ink), cv::Rect(13, 8, 4, 24));
    EXPECT_EQ(cv::countNonZero(ink), 4 * 24);
    EXPECT_EQ(cv::countNonZero(ink(cv::Rect(13, 8, 4, 24))), 4 * 24);
    // Cut by the cell's bounds; a cell outside the page, or of paper alone,
    // has none.
    EXPECT_EQ(cellCoreBox(page, cv::Rect(5, 5, 10, 30)), cv::Rect(13, 8, 2, 24));
    EXPECT_EQ(cellCoreBox(page, cv::Rect(50, 50, 5, 5)), cv::Rect());
    EXPECT_EQ(cellCoreBox(page, cv::Rect(25, 0, 10, 10)), cv::Rect());
}

TEST_F(ZoneCellsReadTest, ALineOfTheZonesWidthIsReadAgainFromItsCells) {
    // The specimen read right, but for the U of the second line: its box took
    // in half of the T beside it, as noise joins neighbours, and it read V
    // alone. Read again from its cell it is a U; the characters read right
    // stay, and so do the boxes.
    TarvicResult result = readRight();
    TarvicLine& numbers = result.blocks_.back().lines_.back();
    TarvicChar& u = *std::next(numbers.chars_.begin(), 10);
    const cv::Rect t = zone.glyphs[44 + 11].ink;
    u.box_ |= cv::Rect(t.x, t.y, t.width / 2, t.height);
    const cv::Rect joined = u.box_;
    u.value_ = 'V';
    u.score_ = 0.7f;
    u.candidates_ = {{'V', 0, 0.7f, true, 2}};
    result.calculateBox();

    readZoneCellsAgain(result, engine.storage(), images(), options);
    for (size_t l = 0; l < 2; ++l) {
        std::string read;
        for (const TarvicChar& c : std::next(result.blocks_.begin(), long(l))->lines_.front().chars_) read += char(c.value_);
        EXPECT_EQ(read, kSpecimen[l]);
    }
    EXPECT_EQ(u.box_, joined);
    // Its V keeps half its score beside the U's mean.
    ASSERT_GE(u.candidates_.size(), 2u);
    EXPECT_EQ(u.candidates_.front().value, 'V');
    EXPECT_FLOAT_EQ(u.candidates_.front().score, 0.35f);
    EXPECT_GT(u.score_, 0.35f);
    // Without a storage nothing changes.
    readZoneCellsAgain(result, nullptr, images(), options);
    EXPECT_EQ(u.value_, 'U');
}

TEST_F(ZoneCellsReadTest, ALineOffItsWidthIsReadCellByCell) {
    // The specimen read right; then in the second line two glyphs read as
    // one 'A' across both, and one lost: it is read again from the page,
    // cell by cell.
    TarvicResult result = readRight();
    TarvicLine& numbers = result.blocks_.back().lines_.back();
    auto merged = std::next(numbers.chars_.begin(), 5);  // "02" read 'A'
    merged->box_ |= std::next(merged)->box_;
    merged->value_ = 'A';
    numbers.chars_.erase(std::next(merged));
    numbers.chars_.erase(std::next(numbers.chars_.begin(), 15));  // the 8 of 7408122
    result.calculateBox();

    readZoneCells(result, engine.storage(), images(), options);
    std::string read;
    for (const TarvicChar& c : numbers.chars_) {
        read += char(c.value_);
        EXPECT_EQ(c.line_, &numbers);
    }
    EXPECT_EQ(read, kSpecimen[1]);
    // The first line keeps its characters.
    EXPECT_EQ(result.blocks_.front().lines_.front().chars_.size(), 44u);
}

}  // namespace
}  // namespace ocr
